#include "dialogue/console_handlers.h"

#include <gtest/gtest.h>

#include <vector>

namespace xox {
namespace {

// What the handlers did, recorded instead of done.
int interruptionsRequested = 0;
std::vector<int> exits;

ConsoleActions recordingActions() {
  interruptionsRequested = 0;
  exits.clear();
  return {[] { ++interruptionsRequested; }, [](int status) { exits.push_back(status); }};
}

struct EventCase {
  int event;
  bool handled;
  int interruptions;
};

class DialogueHandlerEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(DialogueHandlerEvents, AnswerAndEffect) {
  DialogueConsoleHandler handler(recordingActions());
  EXPECT_EQ(handler.answer(GetParam().event), GetParam().handled);
  EXPECT_EQ(interruptionsRequested, GetParam().interruptions);
  EXPECT_TRUE(exits.empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, DialogueHandlerEvents,
                         ::testing::Values(EventCase{0, true, 1},   // Ctrl-C
                                           EventCase{1, true, 1},   // Ctrl-Break
                                           EventCase{2, false, 0},  // console close
                                           EventCase{5, true, 0},   // logoff
                                           EventCase{6, true, 0},   // shutdown
                                           EventCase{3, true, 0}, EventCase{-7, true, 0}));

class StartupHandlerEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(StartupHandlerEvents, AnswerAndEffect) {
  StartupConsoleHandler handler(recordingActions());
  EXPECT_EQ(handler.answer(GetParam().event), GetParam().handled);
  EXPECT_EQ(handler.stopRequested(), GetParam().handled);
  EXPECT_EQ(interruptionsRequested, GetParam().interruptions);
  EXPECT_TRUE(exits.empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, StartupHandlerEvents,
                         ::testing::Values(EventCase{0, true, 1}, EventCase{1, true, 1},
                                           EventCase{2, false, 0}, EventCase{5, false, 0},
                                           EventCase{6, false, 0}, EventCase{9, false, 0}));

TEST(StartupHandler, ASecondInterruptKeyEndsTheProcessAtOnceWith252) {
  StartupConsoleHandler handler(recordingActions());
  handler.answer(0);
  handler.answer(2);
  EXPECT_TRUE(exits.empty());
  handler.answer(1);
  EXPECT_EQ(exits, std::vector<int>{252});
}

}  // namespace
}  // namespace xox
