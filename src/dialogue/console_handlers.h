#pragma once

// What the program answers to console control events. The platform calls the
// handlers asynchronously, so they only record, request an interruption, or
// end the process; the actions are injected so tests can watch them.

#include <atomic>

namespace xox {

struct ConsoleActions {
  void (*requestInterruption)();
  void (*exitAtOnce)(int status);  // does not return in the program
};

// Answers Ctrl-C and Ctrl-Break from the start of the process, before the
// dialogue has its own handler (and behind it afterwards).
class StartupConsoleHandler {
 public:
  explicit StartupConsoleHandler(ConsoleActions actions) : actions_(actions) {}

  // True when handled. The first Ctrl-C or Ctrl-Break asks the program to
  // stop; a second one, while that is under way, ends the process at once.
  bool answer(int event);
  bool stopRequested() const { return stopRequested_.load(); }

 private:
  ConsoleActions actions_;
  std::atomic<bool> stopRequested_{false};
};

// Answers console events while the dialogue runs.
class DialogueConsoleHandler {
 public:
  explicit DialogueConsoleHandler(ConsoleActions actions) : actions_(actions) {}

  // Ctrl-C and Ctrl-Break interrupt the dialogue; closing the console is left
  // to the system; anything else (logoff, shutdown) is acknowledged and ignored.
  bool answer(int event);

 private:
  ConsoleActions actions_;
};

static_assert(std::atomic<bool>::is_always_lock_free, "the handlers run in signal context");

}  // namespace xox
