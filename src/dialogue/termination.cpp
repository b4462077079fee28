#include "dialogue/termination.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "dialogue/console_handlers.h"
#include "dialogue/dialogue.h"
#include "dialogue/exit_status.h"
#include "dialogue/stream_error.h"
#include "platform/platform.h"

namespace xox {

namespace {

std::string programName;

void reportDiagnostic(std::string_view message) {
  platform::writeDiagnosticLine(programName, message);
}

StartupConsoleHandler startupHandler({platform::requestInterruption, platform::exitFromHandler});
DialogueConsoleHandler dialogueHandler({platform::requestInterruption, platform::exitFromHandler});

bool answerAsStartup(int event) { return startupHandler.answer(event); }
bool answerAsDialogue(int event) { return dialogueHandler.answer(event); }

[[noreturn]] void endProcess(int status) {
  if (!platform::removeConsoleHandler(answerAsStartup)) {
    reportDiagnostic("warning: failed to uninstall default console handler");
  }
  std::exit(status);
}

void flushIgnoringFailure(OutputStream& stream) {
  try {
    stream.flush();
  } catch (const StreamError&) {
    // The run already has its outcome; a refused flush does not change it.
  }
}

// The termination path, entered once. `failure` is null after an interruption.
[[noreturn]] void terminate(const StreamError* failure) {
  StandardStreams& streams = processStreams();
  flushIgnoringFailure(streams.output());
  flushIgnoringFailure(streams.error());
  if (failure == nullptr) endProcess(exitStatus::interrupted);
  flushIgnoringFailure(streams.output());
  reportDiagnostic(failure->message());
  endProcess(exitStatus::failure);
}

[[noreturn]] void runUnderTopLevelHandler(void (*action)()) {
  try {
    action();
  } catch (const Interrupted&) {
    terminate(nullptr);
  } catch (const StreamError& failure) {
    terminate(&failure);
  } catch (const std::exception& unexpected) {
    // Nothing else is raised by design; should it be, it is still reported
    // as a failure, never as an abort.
    processStreams().output().flushQuietly();
    reportDiagnostic(unexpected.what());
    endProcess(exitStatus::failure);
  }
  std::abort();  // the dialogue has no end of its own
}

// Output the dialogue already produced is written out first: it needs no
// memory, and dropping it would lose what the user was shown as done.
void onMemoryExhausted() {
  if (OutputStream* output = processStreams().outputIfMade()) output->flushQuietly();
  reportDiagnostic("out of memory");
  std::exit(exitStatus::failure);
}

[[noreturn]] void startDialogue() {
  if (!platform::addConsoleHandler(answerAsDialogue)) {
    reportDiagnostic("warning: unable to install console event handler");
  }
  // A Ctrl-C during start-up stops the program before the dialogue begins.
  if (startupHandler.stopRequested()) {
    reportDiagnostic("interrupted");
    endProcess(exitStatus::interrupted);
  }
  runUnderTopLevelHandler(xox::main);
}

}  // namespace

std::string deriveProgramName(std::string_view firstArgument) {
  for (std::size_t position = firstArgument.size(); position-- > 1;) {
    const char character = firstArgument[position];
    if (character == '/' || character == '\\') return std::string(firstArgument.substr(position + 1));
  }
  return std::string(firstArgument);
}

void startProcess(std::string_view firstArgument) {
  programName = deriveProgramName(firstArgument);
  std::set_new_handler(onMemoryExhausted);
  platform::prepareProcess();
  if (!platform::addConsoleHandler(answerAsStartup)) {
    reportDiagnostic("warning: failed to install default console handler");
  }
  startDialogue();
}

}  // namespace xox
