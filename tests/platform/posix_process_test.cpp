// The POSIX process backend's console handlers, through the real signals:
// each signal is offered to the handlers newest first, down to the first one
// registered, and stops at the first that takes it.

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "platform/platform.h"

namespace xox::platform {
namespace {

std::vector<char> asked;  // which handler was asked, in order
std::vector<int> events;

bool firstTakesIt(int event) {
  asked.push_back('1');
  events.push_back(event);
  return true;
}
bool secondDeclines(int /*event*/) {
  asked.push_back('2');
  return false;
}

// The backend leaves a signal alone that the test runner started out
// ignoring, as it should for the program; here each must be caught. One the
// backend already catches stays with it.
void catchableSignals() {
  for (const int signalNumber : {SIGINT, SIGQUIT, SIGHUP}) {
    struct sigaction current {};
    ASSERT_EQ(::sigaction(signalNumber, nullptr, &current), 0);
    if (current.sa_handler == SIG_IGN) ::signal(signalNumber, SIG_DFL);
  }
}

TEST(PosixProcess, SignalsReachTheHandlersNewestFirstDownToTheFirst) {
  catchableSignals();
  Process& process = systemProcess();
  ASSERT_TRUE(process.addConsoleHandler(firstTakesIt));
  // The only handler: the signal reaches it, instead of the default action.
  ::raise(SIGINT);
  EXPECT_EQ(asked, std::vector<char>{'1'});
  ASSERT_TRUE(process.addConsoleHandler(secondDeclines));
  asked.clear();
  ::raise(SIGQUIT);
  ::raise(SIGHUP);
  EXPECT_EQ(asked, (std::vector<char>{'2', '1', '2', '1'}));
  EXPECT_EQ(events,
            (std::vector<int>{consoleEvent::ctrlC, consoleEvent::ctrlBreak, consoleEvent::close}));
  EXPECT_TRUE(process.removeConsoleHandler(secondDeclines));
  EXPECT_TRUE(process.removeConsoleHandler(firstTakesIt));
}

// The walk starts at the newest handler still registered: a removed one is
// never asked again, and a full table is walked from its last slot, not past
// it.
TEST(PosixProcess, ASignalAfterARemovalAsksOnlyTheHandlersLeft) {
  catchableSignals();
  Process& process = systemProcess();
  ASSERT_TRUE(process.addConsoleHandler(firstTakesIt));
  ASSERT_TRUE(process.addConsoleHandler(secondDeclines));
  ASSERT_TRUE(process.removeConsoleHandler(secondDeclines));
  asked.clear();
  ::raise(SIGINT);
  EXPECT_EQ(asked, std::vector<char>{'1'});

  for (std::size_t slot = 1; slot < consoleHandlerSlots; ++slot) {
    ASSERT_TRUE(process.addConsoleHandler(secondDeclines));
  }
  EXPECT_FALSE(process.addConsoleHandler(secondDeclines)) << "every slot is taken";
  asked.clear();
  ::raise(SIGINT);
  std::vector<char> expected(consoleHandlerSlots - 1, '2');
  expected.push_back('1');
  EXPECT_EQ(asked, expected);

  EXPECT_TRUE(process.removeConsoleHandler(firstTakesIt));
  for (std::size_t slot = 1; slot < consoleHandlerSlots; ++slot) {
    EXPECT_TRUE(process.removeConsoleHandler(secondDeclines));
  }
}

}  // namespace
}  // namespace xox::platform
