#pragma once

// A run from its start-up to its end: the top-level handler that turns
// whatever stops the dialogue into the run's ending, the console handlers,
// what exhausted memory does to the run, and the one line a run may leave on
// standard error.

#include <atomic>
#include <cstddef>
#include <new>
#include <string_view>

#include "dialogue/streams.h"
#include "platform/platform.h"

namespace xox {

namespace exitStatus {
// A stream failed (end of input included), or memory ran out. No run ends
// with 0: the dialogue has no end of its own.
inline constexpr int failure = 1;
// Ctrl-C or Ctrl-Break stopped the dialogue.
inline constexpr int interrupted = 252;
}  // namespace exitStatus

// The most a diagnostic line gathers before it writes.
inline constexpr std::size_t diagnosticLineBytes = 1024;

// Writes the program name, ": ", the message and a line end to standard
// error, past its stream, each line feed (one in the name too) as the
// descriptors' line end. Both texts are data, never a format. A line of up
// to diagnosticLineBytes leaves in one write, not torn apart on a console
// shared with other programs. Allocates nothing; failures are ignored.
void writeDiagnosticLine(platform::Descriptors& descriptors, std::string_view programName,
                         std::string_view message) noexcept;

class StreamError;

// The first argument after its last slash or backslash (not one in the very
// first position), nothing such as .exe removed: a view, so that start-up
// allocates nothing before it can report running out of memory.
std::string_view deriveProgramName(std::string_view firstArgument);

// One run of the process. One exists at a time: the console handlers, plain
// functions to the system, reach it through a pointer of their own.
class ProcessRun {
 public:
  ProcessRun(std::string_view programName, platform::Process& process,
             platform::Descriptors& descriptors, StandardStreams& streams);
  ~ProcessRun();
  ProcessRun(const ProcessRun&) = delete;
  ProcessRun& operator=(const ProcessRun&) = delete;

  // Keeps back the memory the ending needs, registers the console handlers,
  // and runs `entryAction` under the top-level handler, which reports
  // whatever stops it and ends the process.
  [[noreturn]] void start(void (*entryAction)());

 private:
  // Registered first and asked last: the first Ctrl-C or Ctrl-Break asks the
  // program to stop, also before the dialogue has its own handler; one that
  // comes while that is under way ends the process at once.
  static bool onStartupEvent(int event);
  // Ctrl-C and Ctrl-Break interrupt the dialogue; closing the console is left
  // to the system; anything else (logoff, shutdown) is taken and ignored.
  static bool onDialogueEvent(int event);
  void interrupt();

  // Writes out what the dialogue produced, and reports. Allocates nothing.
  [[noreturn]] void endForExhaustedMemory();

  // The dialogue's own thread ends the process through the runtime's exit; a
  // console handler's ends it at once, as the dialogue's thread still waits
  // in a read and uses what the exit would destroy.
  enum class EndingThread { dialogue, handler };

  void report(std::string_view message);
  [[noreturn]] void endWith(int status, EndingThread thread = EndingThread::dialogue);
  // The termination path, entered once. `failure` is null after an
  // interruption.
  [[noreturn]] void endAfter(const StreamError* failure,
                             EndingThread thread = EndingThread::dialogue);

  static ProcessRun* current_;

  std::string_view programName_;
  platform::Process& process_;
  platform::Descriptors& descriptors_;
  StandardStreams& streams_;
  std::atomic<bool> startupStopRequested_{false};
  // Put back should the run be left (only tests leave it).
  std::new_handler previousNewHandler_;
};

// The program: the run over the process's own descriptors and streams, with
// `main` as its entry action.
[[noreturn]] void startProcess(std::string_view firstArgument);

}  // namespace xox
