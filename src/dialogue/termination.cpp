#include "dialogue/termination.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "dialogue/console_handlers.h"
#include "dialogue/diagnostic_line.h"
#include "dialogue/dialogue.h"
#include "dialogue/ending_reserve.h"
#include "dialogue/exit_status.h"
#include "dialogue/stream_error.h"

namespace xox {

namespace {

// The new-handler while a run is under way. It raises instead of returning:
// a handler that returns has the allocation tried again, which the reserve,
// just given back, would then feed, and the run would go on with nothing
// kept back for its end.
void onMemoryExhausted() {
  raiseEnding([] { return std::bad_alloc(); });
}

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
    : programName_(programName),
      process_(process),
      descriptors_(descriptors),
      streams_(streams),
      previousNewHandler_(std::get_new_handler()) {
  current_ = this;
}

ProcessRun::~ProcessRun() {
  std::set_new_handler(previousNewHandler_);
  endingReserve::giveBack();
  current_ = nullptr;
}

void ProcessRun::start(void (*entryAction)()) {
  // First of all, before anything of the run allocates: without the reserve
  // no ending could be relied on, so the run ends here, as running out of
  // memory later would end it.
  if (!endingReserve::take()) endForExhaustedMemory();
  // From here on, running out of memory is raised as bad_alloc, and reaches
  // the top-level handler below as every other ending does.
  std::set_new_handler(onMemoryExhausted);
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
    // Standard error's stream is made first, while memory is sure: its flush
    // ends every run, and an ending must not need memory of its own.
    streams_.error();
    entryAction();
  } catch (const Interrupted&) {
    endAfter(nullptr);
  } catch (const StreamError& failure) {
    endAfter(&failure);
  } catch (const std::bad_alloc&) {
    endForExhaustedMemory();
  } catch (const std::exception& unexpected) {
    // Nothing else is raised by design; should it be, it is still reported
    // as a failure, never as an abort.
    streams_.output().flush();
    report(unexpected.what());
    endWith(exitStatus::failure);
  }
  std::abort();  // the dialogue has no end of its own
}

// Output the dialogue already produced is written out first: it needs no
// memory, and dropping it would lose what the user was shown as done.
void ProcessRun::endForExhaustedMemory() {
  if (OutputStream* output = streams_.outputIfMade()) output->flush();
  report("out of memory");
  process_.exit(exitStatus::failure);
  std::abort();  // not reached: the compiler cannot see that a virtual exit never returns
}

bool ProcessRun::onStartupEvent(int event) {
  ProcessRun& run = *current_;
  const bool stopAlreadyRequested =
      isInterruptKey(event) && run.startupStopRequested_.exchange(true);
  return run.act(answerDuringStartup(event, stopAlreadyRequested));
}

bool ProcessRun::onDialogueEvent(int event) { return current_->act(answerDuringDialogue(event)); }

// Runs where the handler runs (a signal handler, a system thread), so it only
// requests or ends. A dialogue waiting in a read that nothing else can end
// is ended from here, as the dialogue itself would end it, and then at once:
// the descriptors keep the dialogue from going on meanwhile, and from
// entering the ending too.
bool ProcessRun::act(ConsoleAnswer answer) {
  switch (answer.action) {
    case ConsoleAction::none:
      break;
    case ConsoleAction::interruptDialogue:
      descriptors_.requestInterruption();
      if (descriptors_.takeOverWaitingRead()) endAfter(nullptr, EndingThread::handler);
      break;
    case ConsoleAction::endAtOnce:
      process_.exitFromHandler(exitStatus::interrupted);
  }
  return answer.handled;
}

void ProcessRun::report(std::string_view message) {
  writeDiagnosticLine(descriptors_, programName_, message);
}

void ProcessRun::endWith(int status, EndingThread thread) {
  if (!process_.removeConsoleHandler(onStartupEvent)) {
    report("warning: failed to uninstall default console handler");
  }
  if (thread == EndingThread::handler) process_.exitFromHandler(status);
  process_.exit(status);
  std::abort();  // not reached, as above
}

// A refused flush is ignored: the run already has its outcome.
void ProcessRun::endAfter(const StreamError* failure, EndingThread thread) {
  streams_.output().flush();
  // Standard error holds nothing and writes nothing here; it is flushed as
  // every stream is when the run ends.
  streams_.error().flush();
  if (failure == nullptr) endWith(exitStatus::interrupted, thread);
  // Once more before the diagnostic line: output a descriptor refused for a
  // moment (a non-blocking pipe that was full) gets a second chance to come
  // before the line on a shared file.
  streams_.output().flush();
  // The text the error already holds: reporting needs no memory of its own.
  report(failure->what());
  endWith(exitStatus::failure, thread);
}

// Nothing here allocates, so that the run's start can take its reserve. The
// order of the calls does not matter: each part of the system sets up what
// it relies on itself, on first use.
void startProcess(std::string_view firstArgument) {
  ProcessRun run(deriveProgramName(firstArgument), platform::systemProcess(),
                 platform::systemDescriptors(), processStreams());
  run.start(xox::main);
}

}  // namespace xox
