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

TEST(PosixProcess, SignalsReachTheHandlersNewestFirstDownToTheFirst) {
  // The backend leaves a signal alone that the test runner started out
  // ignoring, as it should for the program; here each must be caught.
  for (const int signalNumber : {SIGINT, SIGQUIT, SIGHUP}) ::signal(signalNumber, SIG_DFL);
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
  EXPECT_EQ(events, (std::vector<int>{consoleEvent::ctrlC, consoleEvent::ctrlBreak,
                                      consoleEvent::close}));
  EXPECT_TRUE(process.removeConsoleHandler(secondDeclines));
  EXPECT_TRUE(process.removeConsoleHandler(firstTakesIt));
}

}  // namespace
}  // namespace xox::platform
