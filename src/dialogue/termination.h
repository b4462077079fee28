#pragma once

// A run from its start-up to its end: the top-level handler that turns
// whatever stops the dialogue into the run's ending, the termination path,
// and what the console handlers and exhausted memory do to the run. The
// diagnostic line is written by diagnostic_line.h, the statuses are named in
// exit_status.h, and `main` (process_entry.cpp) hands over to startProcess.

#include <atomic>
#include <new>
#include <string_view>

#include "dialogue/console_handlers.h"
#include "dialogue/streams.h"
#include "platform/platform.h"

namespace xox {

class StreamError;

// The program's name for diagnostic lines: the first argument after its last
// slash or backslash. A separator in the very first position does not count,
// and nothing else (such as .exe) is removed. A view into the argument, so
// that start-up allocates nothing before it can report running out of memory.
std::string_view deriveProgramName(std::string_view firstArgument);

// One run of the process, from start-up to its end, over the process,
// descriptors and streams it is given. One exists at a time: the console
// handlers, which the system calls as plain functions, reach it through a
// pointer of their own.
class ProcessRun {
 public:
  ProcessRun(std::string_view programName, platform::Process& process,
             platform::Descriptors& descriptors, StandardStreams& streams);
  ~ProcessRun();
  ProcessRun(const ProcessRun&) = delete;
  ProcessRun& operator=(const ProcessRun&) = delete;

  // Keeps back the memory the run's ending needs and makes exhausted memory
  // an ending of the run, registers the console handlers, and runs
  // `entryAction` under the top-level handler, which reports whatever stops
  // it and ends the process.
  [[noreturn]] void start(void (*entryAction)());

 private:
  static bool onStartupEvent(int event);
  static bool onDialogueEvent(int event);
  // Carries a console handler's decision out; returns whether it handled the
  // event.
  bool act(ConsoleAnswer answer);

  // Writes out what the dialogue produced, reports that memory ran out and
  // ends the process with the failure status. Allocates nothing.
  [[noreturn]] void endForExhaustedMemory();

  // Where the process is ended from. The dialogue's own thread ends it
  // through the runtime's exit. A console handler's thread ends it at once:
  // the dialogue's thread still lives there, waiting in a read or on its
  // lock, so the objects it uses must not be destroyed under it.
  enum class EndingThread { dialogue, handler };

  void report(std::string_view message);
  [[noreturn]] void endWith(int status, EndingThread thread = EndingThread::dialogue);
  // The termination path, entered once: by the dialogue, or by a console
  // handler that found it waiting in a read. `failure` is null after an
  // interruption.
  [[noreturn]] void endAfter(const StreamError* failure,
                             EndingThread thread = EndingThread::dialogue);

  static ProcessRun* current_;

  std::string_view programName_;
  platform::Process& process_;
  platform::Descriptors& descriptors_;
  StandardStreams& streams_;
  std::atomic<bool> startupStopRequested_{false};
  // The new-handler from before the run, put back should the run be left
  // (only tests leave it: the program's run ends the process).
  std::new_handler previousNewHandler_;
};

// The program: the run over the process's own descriptors and streams, with
// `main` as its entry action. Never returns.
[[noreturn]] void startProcess(std::string_view firstArgument);

}  // namespace xox
