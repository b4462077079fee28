/*
 * Checks two pure decisions, how the start-up and the dialogue handler answer a console event,
 * against one table. Each row is a test of its own and calls both functions directly, so no
 * handler is registered and no state passes between rows.
 */
#include "dialogue/console_handlers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace xox {

// Outside the unnamed namespace, since gtest finds it by argument-dependent lookup; a failed
// comparison then shows the action as its number.
void PrintTo(const ConsoleAnswer& answer, std::ostream* out) {
  *out << (answer.handled ? "handled, " : "not handled, ") << static_cast<int>(answer.action);
}

namespace {

constexpr ConsoleAnswer notHandled{false, ConsoleAction::none};
// Asks for no action, as notHandled does, but claims the event.
constexpr ConsoleAnswer ignored{true, ConsoleAction::none};
constexpr ConsoleAnswer interrupt{true, ConsoleAction::interruptDialogue};
constexpr ConsoleAnswer endNow{true, ConsoleAction::endAtOnce};

struct EventCase {
  int event;
  bool stopAlreadyRequested;  // the start-up handler's state; the dialogue's has none
  ConsoleAnswer startup;
  ConsoleAnswer dialogue;
};

class ConsoleEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(ConsoleEvents, AreAnsweredByEachHandler) {
  const EventCase& c = GetParam();
  // Only this call takes the flag: with event 0 and true it must give endNow, while the dialogue's
  // answer stays interrupt.
  EXPECT_EQ(answerDuringStartup(c.event, c.stopAlreadyRequested), c.startup);
  EXPECT_EQ(answerDuringDialogue(c.event), c.dialogue);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleEvents,
    ::testing::Values(EventCase{0, false, interrupt, interrupt},  // Ctrl-C
                      EventCase{1, false, interrupt, interrupt},  // Ctrl-Break
                      EventCase{0, true, endNow, interrupt},      // a second one
                      EventCase{1, true, endNow, interrupt},
                      EventCase{2, false, notHandled, notHandled},  // console close
                      EventCase{2, true, notHandled, notHandled},
                      EventCase{5, false, notHandled, ignored},  // logoff
                      EventCase{6, false, notHandled, ignored},  // shutdown
                      EventCase{3, false, notHandled, ignored},  // codes without meaning
                      EventCase{-7, true, notHandled, ignored}));

}  // namespace
}  // namespace xox
