#include "dialogue/console_handlers.h"

#include "platform/platform.h"

namespace xox {

bool isInterruptKey(int event) {
  return event == platform::consoleEvent::ctrlC || event == platform::consoleEvent::ctrlBreak;
}

ConsoleAnswer answerDuringStartup(int event, bool stopAlreadyRequested) {
  if (!isInterruptKey(event)) return {false, ConsoleAction::none};
  // Should the dialogue already be running without a handler of its own, the
  // interruption stops it at its next step.
  return {true, stopAlreadyRequested ? ConsoleAction::endAtOnce : ConsoleAction::interruptDialogue};
}

ConsoleAnswer answerDuringDialogue(int event) {
  if (event == platform::consoleEvent::close) return {false, ConsoleAction::none};
  return {true, isInterruptKey(event) ? ConsoleAction::interruptDialogue : ConsoleAction::none};
}

}  // namespace xox
