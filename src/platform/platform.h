#pragma once

// The one narrow interface between the program and the operating system.
// Everything above it is portable; posix/ and win32/ implement it. Results
// come back as counts and the runtime's error numbers: turning those into
// exceptions is the streams' job, not the platform's.

#include <atomic>
#include <cstddef>
#include <string_view>

namespace xox::platform {

// The standard descriptors.
inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// The outcome of one read or write call: bytes transferred, or the runtime's
// error number (errno values, compared by their symbolic names).
struct IoResult {
  std::size_t count = 0;
  int error = 0;  // 0 when the call succeeded

  bool failed() const { return error != 0; }
};

// Descriptor calls in the runtime's text mode: 13 10 read arrives as a line
// feed, and a line end leaves as 13 10. Writers hand a line end over in the
// form lineEnd() gives, so that the bytes they hold are the bytes that leave
// wherever the backend can make them so. Counts are of the bytes handed over.
// The streams take this interface so tests can replace it.
//
// The descriptors also own the interruption: Ctrl-C or Ctrl-Break asks the
// dialogue to stop, and only a read or a write can keep it from noticing.
// Where nothing can cut a waiting read short (Windows), the console handler
// ends the run itself when it finds the dialogue waiting in one.
class Descriptors {
 public:
  virtual ~Descriptors() = default;

  // One read of up to `capacity` bytes, at least 2: text mode may have to hand
  // out a 13 held back from the last read together with the byte after it.
  // A count of 0 without error is end of input, unless an interruption has
  // been requested meanwhile.
  virtual IoResult read(int descriptor, char* buffer, std::size_t capacity) = 0;
  // One write; may write fewer bytes than asked, or fail with EINTR when an
  // interruption cuts it short. Bytes not counted can be written again.
  virtual IoResult write(int descriptor, const char* bytes, std::size_t size) = 0;
  // A line end as write() takes it: 13 10 itself where nothing below converts
  // (POSIX), a line feed where the runtime's text mode turns it into 13 10
  // (Windows). One or two bytes, the last a line feed; the same for the
  // whole run.
  virtual std::string_view lineEnd() = 0;
  // Whether the descriptor is a character device (a console, or a device such
  // as the null device): such a stream is line-buffered.
  virtual bool isCharacterDevice(int descriptor) = 0;

  // Records that the dialogue must stop. A read about to start comes back at
  // once with nothing read, and a read cut short by the interruption is never
  // taken for end of input. A read or write already waiting comes back where
  // the system lets it (on POSIX the signal itself cuts it short). Safe to
  // call from a console handler.
  // Implementations record it first, with recordInterruption.
  virtual void requestInterruption() = 0;
  // One load, not a call: every line handed out and every write asks.
  bool interruptionRequested() const { return interruption_.load(); }
  // Asked by a console handler once it has requested the interruption: true
  // when the dialogue waits in a read of standard input that only the handler
  // can end, so that the handler is to end the run itself. From then on the
  // dialogue never goes on, whatever the read brings. True at most once, and
  // never while the dialogue works: it then takes the interruption itself.
  // Never waits. Always false on POSIX, where the signal cuts the read short.
  virtual bool takeOverWaitingRead() = 0;

 protected:
  void recordInterruption() { interruption_.store(true); }

 private:
  std::atomic<bool> interruption_{false};
};

// The process's own descriptors. The first call also puts the process into
// the state they rely on: text mode, and a write to a closed pipe or past a
// file size limit that fails instead of killing the process.
Descriptors& systemDescriptors();

// Console control events, with the codes a console handler receives.
namespace consoleEvent {
inline constexpr int ctrlC = 0;
inline constexpr int ctrlBreak = 1;
inline constexpr int close = 2;
inline constexpr int logoff = 5;
inline constexpr int shutdown = 6;
}  // namespace consoleEvent

// Answers true when it has handled the event; otherwise the handler registered
// before it is asked, and last the system's default action ends the process.
// Runs asynchronously (a signal or a system thread): it may only record,
// request an interruption, or end the process.
using ConsoleHandler = bool (*)(int event);

// How many console handlers can be registered at once.
inline constexpr std::size_t consoleHandlerSlots = 4;

// The process around the dialogue: its console handlers and its end. The
// termination code takes this interface so tests can watch every way a run
// ends without ending the test.
class Process {
 public:
  virtual ~Process() = default;

  // Registration of a console handler; false when the system refuses, or
  // when all the slots are taken. The handler registered last is asked first.
  virtual bool addConsoleHandler(ConsoleHandler handler) = 0;
  virtual bool removeConsoleHandler(ConsoleHandler handler) = 0;
  // Ends the process through the runtime's exit.
  [[noreturn]] virtual void exit(int status) = 0;
  // Ends the process from inside a console handler, at once and without
  // flushing anything: no atexit handler and no static destructor runs, as
  // the dialogue's thread may still be using what they would destroy.
  [[noreturn]] virtual void exitFromHandler(int status) = 0;
};

// The real process.
Process& systemProcess();

}  // namespace xox::platform
