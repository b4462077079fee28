// The Windows process backend's console handler slots, through a system that
// accepts or refuses each registration and removal as a test tells it: one
// system routine per slot, each asking the handler in its slot, and a refusal
// always reported as one.

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "param_name.h"
#include "platform/platform.h"
#include "platform/win32/descriptors.h"

namespace xox::platform {
namespace {

// One SetConsoleCtrlHandler call the system received.
struct SystemCall {
  PHANDLER_ROUTINE routine;
  BOOL add;
};

std::vector<SystemCall> systemCallsMade;
bool systemRefuses = false;
std::string asked;  // the handlers a routine asked, in order

BOOL WINAPI scriptedSetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) {
  systemCallsMade.push_back({routine, add});
  return systemRefuses ? FALSE : TRUE;
}

template <char name>
bool handler(int /*event*/) {
  asked += name;
  return true;
}

ConsoleHandler handlerNamed(char name) {
  switch (name) {
    case 'A':
      return handler<'A'>;
    case 'B':
      return handler<'B'>;
    case 'C':
      return handler<'C'>;
    case 'D':
      return handler<'D'>;
    default:
      return handler<'E'>;
  }
}

// The handler a system routine asks when the system calls it, or '-' for
// none (the routine then answers not handled).
char handlerBehind(PHANDLER_ROUTINE routine) {
  asked.clear();
  const BOOL handled = routine(CTRL_C_EVENT);
  if (asked.empty()) return handled ? '?' : '-';
  return asked.size() == 1 && handled ? asked.front() : '?';
}

// One registration ('+') or removal ('-') of a handler 'A' to 'E'.
struct Step {
  char operation;
  char handler;
  bool systemAccepts;
  bool succeeds;
  bool systemAsked;
};

struct Scenario {
  std::string name;
  std::vector<Step> steps;
};

constexpr bool accepts = true;
constexpr bool refuses = false;
constexpr bool asksSystem = true;
constexpr bool asksNobody = false;

// The real calls but for the registration, which the test answers.
constexpr SystemCalls scriptedCalls{.setConsoleCtrlHandler = scriptedSetConsoleCtrlHandler};

class Win32ProcessHandlers : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    systemCallsMade.clear();
    systemRefuses = false;
  }

  // Every slot left free for the next test, whatever this one got to.
  void TearDown() override {
    systemRefuses = false;
    for (const char name : std::string("ABCDE")) process_.removeConsoleHandler(handlerNamed(name));
  }

  Win32Process process_{scriptedCalls};
};

TEST_P(Win32ProcessHandlers, EachSlotAsksItsOwnHandlerAndARefusalIsReported) {
  Process& process = process_;
  // The routine the system was given for each handler it holds.
  std::map<char, PHANDLER_ROUTINE> routineOf;
  int index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE(::testing::Message()
                 << "step " << index++ << ": " << step.operation << step.handler);
    const std::size_t callsBefore = systemCallsMade.size();
    systemRefuses = !step.systemAccepts;
    const ConsoleHandler named = handlerNamed(step.handler);
    const bool succeeded = step.operation == '+' ? process.addConsoleHandler(named)
                                                 : process.removeConsoleHandler(named);
    EXPECT_EQ(succeeded, step.succeeds);
    if (!step.systemAsked) {
      EXPECT_EQ(systemCallsMade.size(), callsBefore) << "the system is not asked";
      continue;
    }
    ASSERT_EQ(systemCallsMade.size(), callsBefore + 1) << "the system is asked once";
    const SystemCall call = systemCallsMade.back();
    EXPECT_EQ(call.add, step.operation == '+' ? TRUE : FALSE);
    if (step.operation == '+') {
      EXPECT_EQ(handlerBehind(call.routine), step.succeeds ? step.handler : '-');
      // A routine the system holds for another handler is never handed out again.
      for (const auto& [other, routine] : routineOf) EXPECT_NE(call.routine, routine) << other;
      if (step.succeeds) routineOf[step.handler] = call.routine;
    } else {
      ASSERT_EQ(routineOf.count(step.handler), 1U) << "removal of a handler the system holds";
      EXPECT_EQ(call.routine, routineOf[step.handler]) << "the handler's own routine removed";
      EXPECT_EQ(handlerBehind(call.routine), step.succeeds ? '-' : step.handler);
      if (step.succeeds) routineOf.erase(step.handler);
    }
  }
  // Whatever the steps did, each routine the system holds still asks its own handler.
  for (const auto& [name, routine] : routineOf) EXPECT_EQ(handlerBehind(routine), name);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, Win32ProcessHandlers,
    ::testing::Values(Scenario{"TwoSlotsTheSecondRemovedFirst",
                               {{'+', 'A', accepts, true, asksSystem},
                                {'+', 'B', accepts, true, asksSystem},
                                {'-', 'B', accepts, true, asksSystem},
                                {'-', 'A', accepts, true, asksSystem}}},
                      Scenario{"TwoSlotsTheFirstRemovedFirst",
                               {{'+', 'A', accepts, true, asksSystem},
                                {'+', 'B', accepts, true, asksSystem},
                                {'-', 'A', accepts, true, asksSystem},
                                {'-', 'B', accepts, true, asksSystem}}},
                      // The last slot taken and freed, and a freed slot in the middle taken again.
                      Scenario{"TableFull",
                               {{'+', 'A', accepts, true, asksSystem},
                                {'+', 'B', accepts, true, asksSystem},
                                {'+', 'C', accepts, true, asksSystem},
                                {'+', 'D', accepts, true, asksSystem},
                                {'+', 'E', accepts, false, asksNobody},
                                {'-', 'D', accepts, true, asksSystem},
                                {'-', 'B', accepts, true, asksSystem},
                                {'+', 'E', accepts, true, asksSystem},
                                {'+', 'D', accepts, true, asksSystem},
                                {'+', 'B', accepts, false, asksNobody}}},
                      // The refused slot stays free: four more handlers still find room.
                      Scenario{"RegistrationRefused",
                               {{'+', 'A', refuses, false, asksSystem},
                                {'+', 'B', accepts, true, asksSystem},
                                {'+', 'C', accepts, true, asksSystem},
                                {'+', 'D', accepts, true, asksSystem},
                                {'+', 'E', accepts, true, asksSystem},
                                {'+', 'A', accepts, false, asksNobody}}},
                      // A refused removal leaves the handler in place, to be removed later.
                      Scenario{"RemovalRefused",
                               {{'+', 'A', accepts, true, asksSystem},
                                {'+', 'B', accepts, true, asksSystem},
                                {'-', 'B', refuses, false, asksSystem},
                                {'-', 'A', refuses, false, asksSystem},
                                {'-', 'B', accepts, true, asksSystem},
                                {'-', 'A', accepts, true, asksSystem}}},
                      Scenario{"RemovalOfAHandlerNotRegistered",
                               {{'-', 'A', accepts, false, asksNobody},
                                {'+', 'A', accepts, true, asksSystem},
                                {'-', 'B', accepts, false, asksNobody},
                                {'-', 'A', accepts, true, asksSystem},
                                {'-', 'A', accepts, false, asksNobody}}}),
    testing::CaseName());

}  // namespace
}  // namespace xox::platform
