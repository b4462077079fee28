/*
 * Checks how a StreamError's fields are put together into its message, then runs kindOfErrorNumber
 * over the shared table of expected kinds, one test for each row.
 */
#include "dialogue/stream_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "dialogue/stream_test_support.h"
#include "param_name.h"

namespace xox {
namespace {

using testing::ErrorNumberCase;

TEST(StreamErrorMessage, JoinsTheFieldsAndAddsADescriptionOnlyWhenThereIsOne) {
  EXPECT_EQ(StreamError::endOfFile().message(), "<stdin>: hGetLine: end of file");
  // The arguments run kind, operation, description, stream name, while the message puts the stream
  // name first.
  EXPECT_EQ(StreamError("failed", "hFlush", "", "<stderr>").message(), "<stderr>: hFlush: failed");
  // The expected text calls strerror too, since its wording differs between C libraries.
  EXPECT_EQ(StreamError::fromErrorNumber(EPIPE, "hPutChar", "<stdout>").message(),
            std::string("<stdout>: hPutChar: resource vanished (") + std::strerror(EPIPE) + ")");
}

class ErrorKinds : public ::testing::TestWithParam<ErrorNumberCase> {};

TEST_P(ErrorKinds, FollowTheRuntimesErrorNumberBySymbolicName) {
  EXPECT_EQ(kindOfErrorNumber(GetParam().number), GetParam().kind) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorKinds, ::testing::ValuesIn(testing::expectedErrorKinds()),
                         testing::CaseName());

}  // namespace
}  // namespace xox
