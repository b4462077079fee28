#include "dialogue/termination.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

#include "dialogue/console_handlers.h"
#include "dialogue/diagnostic_line.h"
#include "dialogue/dialogue.h"
#include "dialogue/exit_status.h"
#include "dialogue/stream_error.h"

namespace xox {

namespace {

void flushIgnoringFailure(OutputStream& stream) {
  try {
    stream.flush();
  } catch (const StreamError&) {
    // The run already has its outcome; a refused flush does not change it.
  }
}

// Carries a console handler's decision out. Runs where the handler runs (a
// signal handler, a system thread), so it only requests or ends.
bool act(ConsoleAnswer answer, platform::Descriptors& descriptors, platform::Process& process) {
  switch (answer.action) {
    case ConsoleAction::none:
      break;
    case ConsoleAction::interruptDialogue:
      descriptors.requestInterruption();
      break;
    case ConsoleAction::endAtOnce:
      process.exitFromHandler(exitStatus::interrupted);
  }
  return answer.handled;
}

void onMemoryExhausted() { ProcessRun::current()->endForExhaustedMemory(); }

}  // namespace

ProcessRun* ProcessRun::current_ = nullptr;

std::string_view deriveProgramName(std::string_view firstArgument) {
  for (std::size_t position = firstArgument.size(); position-- > 1;) {
    const char character = firstArgument[position];
    if (character == '/' || character == '\\') return firstArgument.substr(position + 1);
  }
  return firstArgument;
}

ProcessRun::ProcessRun(std::string_view programName, platform::Process& process,
                       platform::Descriptors& descriptors, StandardStreams& streams)
    : programName_(programName), process_(process), descriptors_(descriptors), streams_(streams) {
  current_ = this;
}

ProcessRun::~ProcessRun() { current_ = nullptr; }

void ProcessRun::start(void (*entryAction)()) {
  if (!process_.addConsoleHandler(onStartupEvent)) {
    report("warning: failed to install default console handler");
  }
  if (!process_.addConsoleHandler(onDialogueEvent)) {
    report("warning: unable to install console event handler");
  }
  // A Ctrl-C during start-up stops the program before the dialogue begins.
  if (startupStopRequested_.load()) {
    report("interrupted");
    endWith(exitStatus::interrupted);
  }
  try {
    entryAction();
  } catch (const Interrupted&) {
    endAfter(nullptr);
  } catch (const StreamError& failure) {
    endAfter(&failure);
  } catch (const std::bad_alloc&) {
    endForExhaustedMemory();
  } catch (const std::length_error&) {
    // A container asked to grow past the most it can hold (a line of more
    // than 2 GiB on a 32-bit system): memory, as far as the user can tell.
    endForExhaustedMemory();
  } catch (const std::exception& unexpected) {
    // Nothing else is raised by design; should it be, it is still reported
    // as a failure, never as an abort.
    streams_.output().flushQuietly();
    report(unexpected.what());
    endWith(exitStatus::failure);
  }
  std::abort();  // the dialogue has no end of its own
}

// Output the dialogue already produced is written out first: it needs no
// memory, and dropping it would lose what the user was shown as done.
void ProcessRun::endForExhaustedMemory() {
  if (OutputStream* output = streams_.outputIfMade()) output->flushQuietly();
  report("out of memory");
  process_.exit(exitStatus::failure);
  std::abort();  // not reached: the compiler cannot see that a virtual exit never returns
}

bool ProcessRun::onStartupEvent(int event) {
  ProcessRun& run = *current_;
  const bool stopAlreadyRequested =
      isInterruptKey(event) && run.startupStopRequested_.exchange(true);
  return act(answerDuringStartup(event, stopAlreadyRequested), run.descriptors_, run.process_);
}

bool ProcessRun::onDialogueEvent(int event) {
  ProcessRun& run = *current_;
  return act(answerDuringDialogue(event), run.descriptors_, run.process_);
}

void ProcessRun::report(std::string_view message) {
  writeDiagnosticLine(descriptors_, programName_, message);
}

void ProcessRun::endWith(int status) {
  if (!process_.removeConsoleHandler(onStartupEvent)) {
    report("warning: failed to uninstall default console handler");
  }
  process_.exit(status);
  std::abort();  // not reached, as above
}

void ProcessRun::endAfter(const StreamError* failure) {
  flushIgnoringFailure(streams_.output());
  // Standard error holds nothing and writes nothing here; it is flushed as
  // every stream is when the run ends.
  flushIgnoringFailure(streams_.error());
  if (failure == nullptr) endWith(exitStatus::interrupted);
  // Once more before the diagnostic line: what a refused flush still holds
  // gets a second chance to come before the line on a shared file.
  flushIgnoringFailure(streams_.output());
  report(failure->message());
  endWith(exitStatus::failure);
}

void startProcess(std::string_view firstArgument) {
  // Nothing before this point allocates, so running out of memory is
  // reported from the very start of the run.
  ProcessRun run(deriveProgramName(firstArgument), platform::systemProcess(),
                 platform::systemDescriptors(), processStreams());
  std::set_new_handler(onMemoryExhausted);
  run.start(xox::main);
}

}  // namespace xox
