#include "dialogue/termination.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "dialogue/dialogue.h"
#include "dialogue/ending_reserve.h"
#include "dialogue/stream_error.h"

namespace xox {

namespace {

// The new-handler during a run. It raises: after a handler that returns, the
// allocator tries again, fed by the reserve just given back, and the run
// would go on with nothing kept back for its end.
void onMemoryExhausted() {
  raiseEnding([] { return std::bad_alloc(); });
}

bool isInterruptKey(int event) {
  return event == platform::consoleEvent::ctrlC || event == platform::consoleEvent::ctrlBreak;
}

}  // namespace

ProcessRun* ProcessRun::current_ = nullptr;

void writeDiagnosticLine(platform::Descriptors& descriptors, std::string_view programName,
                         std::string_view message) noexcept {
  char line[diagnosticLineBytes];
  std::size_t length = 0;
  auto sendGathered = [&] {
    std::string_view gathered(line, length);
    writeAll(descriptors, platform::standardError, gathered, OnInterruption::carryOn);
    length = 0;
  };
  auto put = [&](char byte) {
    if (length == sizeof line) sendGathered();
    line[length++] = byte;
  };
  for (const std::string_view text : {programName, ": "sv, message, "\n"sv}) {
    for (const char character : text) {
      if (character != '\n') {
        put(character);
      } else {
        for (const char byte : descriptors.lineEnd()) put(byte);
      }
    }
  }
  sendGathered();
}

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
  // Before anything allocates: without the reserve no ending is sure.
  if (!endingReserve::take()) endForExhaustedMemory();
  std::set_new_handler(onMemoryExhausted);
  if (!process_.addConsoleHandler(onStartupEvent)) {
    report("warning: failed to install default console handler");
  }
  if (!process_.addConsoleHandler(onDialogueEvent)) {
    report("warning: unable to install console event handler");
  }
  if (startupStopRequested_.load()) {
    report("interrupted");
    endWith(exitStatus::interrupted);
  }
  try {
    // Made while memory is sure: its flush ends every run.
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

// The output already produced needs no memory to be written.
void ProcessRun::endForExhaustedMemory() {
  if (OutputStream* output = streams_.outputIfMade()) output->flush();
  report("out of memory");
  process_.exit(exitStatus::failure);
  std::abort();  // not reached: the compiler cannot see that a virtual exit never returns
}

bool ProcessRun::onStartupEvent(int event) {
  if (!isInterruptKey(event)) return false;
  ProcessRun& run = *current_;
  if (run.startupStopRequested_.exchange(true)) {
    run.process_.exitFromHandler(exitStatus::interrupted);
  }
  run.interrupt();
  return true;
}

bool ProcessRun::onDialogueEvent(int event) {
  if (event == platform::consoleEvent::close) return false;
  if (isInterruptKey(event)) current_->interrupt();
  return true;
}

// Runs where a handler runs, so it only requests or ends: a dialogue waiting
// in a read that nothing else can end is ended from here, as the dialogue
// would end it, and the descriptors keep the dialogue from going on.
void ProcessRun::interrupt() {
  descriptors_.requestInterruption();
  if (descriptors_.takeOverWaitingRead()) endAfter(nullptr, EndingThread::handler);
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
  // Holds nothing; flushed as every stream is at the end of a run.
  streams_.error().flush();
  if (failure == nullptr) endWith(exitStatus::interrupted, thread);
  // Once more: output a descriptor refused for a moment (a full non-blocking
  // pipe) gets a second chance to come before the line on a shared file.
  streams_.output().flush();
  // The error's own text: reporting needs no memory.
  report(failure->what());
  endWith(exitStatus::failure, thread);
}

// Nothing here allocates, so that the run's start can take its reserve.
void startProcess(std::string_view firstArgument) {
  ProcessRun run(deriveProgramName(firstArgument), platform::systemProcess(),
                 platform::systemDescriptors(), processStreams());
  run.start(xox::main);
}

}  // namespace xox
