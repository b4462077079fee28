#include "dialogue/termination.h"

#include <gtest/gtest.h>

namespace xox {
namespace {

struct NameCase {
  const char* firstArgument;
  const char* programName;
};

class ProgramNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProgramNames, AreTheFirstArgumentAfterItsLastSeparator) {
  EXPECT_EQ(deriveProgramName(GetParam().firstArgument), GetParam().programName);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramNames,
                         ::testing::Values(NameCase{"C:\\tools\\prog.exe", "prog.exe"},
                                           NameCase{"prog", "prog"},
                                           NameCase{"./prog.exe", "prog.exe"},
                                           NameCase{"tools/bin\\prog", "prog"},
                                           NameCase{"\\prog.exe", "\\prog.exe"},
                                           NameCase{"/xox", "/xox"}, NameCase{"tools\\", ""},
                                           NameCase{"", ""}, NameCase{"/", "/"},
                                           NameCase{"a/", ""}));

}  // namespace
}  // namespace xox
