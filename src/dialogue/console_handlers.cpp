#include "dialogue/console_handlers.h"

#include "dialogue/exit_status.h"
#include "platform/platform.h"

namespace xox {

namespace {
bool isInterruptKey(int event) {
  return event == platform::consoleEvent::ctrlC || event == platform::consoleEvent::ctrlBreak;
}
}  // namespace

bool StartupConsoleHandler::answer(int event) {
  if (!isInterruptKey(event)) return false;
  if (stopRequested_.exchange(true)) actions_.exitAtOnce(exitStatus::interrupted);
  // Should the dialogue already be running without a handler of its own, this
  // stops it at its next step.
  actions_.requestInterruption();
  return true;
}

bool DialogueConsoleHandler::answer(int event) {
  if (event == platform::consoleEvent::close) return false;
  if (isInterruptKey(event)) actions_.requestInterruption();
  return true;
}

}  // namespace xox
