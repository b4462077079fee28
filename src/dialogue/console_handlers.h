#pragma once

// What the program answers to console control events. The answers are pure
// decisions: the platform calls handlers asynchronously, and the one small
// function that acts on a decision (termination.cpp) only records, requests
// an interruption, or ends the process.

namespace xox {

enum class ConsoleAction {
  none,
  interruptDialogue,  // have the dialogue stop at once, or at its next step
  endAtOnce,          // end the process now with the interrupted status
};

struct ConsoleAnswer {
  bool handled = false;  // false: the system asks the next handler, or ends the process
  ConsoleAction action = ConsoleAction::none;

  bool operator==(const ConsoleAnswer&) const = default;
};

// Whether the event is Ctrl-C or Ctrl-Break.
bool isInterruptKey(int event);

// The handler registered at start-up, before the dialogue has its own (and
// behind it afterwards). The first Ctrl-C or Ctrl-Break asks the program to
// stop; one that comes while that is under way ends the process at once.
ConsoleAnswer answerDuringStartup(int event, bool stopAlreadyRequested);

// The dialogue's handler. Ctrl-C and Ctrl-Break interrupt the dialogue;
// closing the console is left to the system; anything else (logoff,
// shutdown) is acknowledged and ignored.
ConsoleAnswer answerDuringDialogue(int event);

}  // namespace xox
