#pragma once

// The one narrow interface between the program and the operating system.
// Everything above it is portable; posix/ and win32/ implement it. Results
// come back as counts and the runtime's error numbers: turning those into
// exceptions is the streams' job.

#include <atomic>
#include <cstddef>
#include <string_view>

namespace xox::platform {

inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// One read or write: bytes transferred, or the runtime's error number (errno
// values, compared by their symbolic names).
struct IoResult {
  std::size_t count = 0;
  int error = 0;  // 0 when the call succeeded

  bool failed() const { return error != 0; }
};

// Descriptor calls in the runtime's text mode: 13 10 read arrives as a line
// feed, and a line end leaves as 13 10. Counts are of the bytes handed over.
// They also own the interruption (Ctrl-C or Ctrl-Break). Tests replace them.
class Descriptors {
 public:
  virtual ~Descriptors() = default;

  // Up to `capacity` bytes, at least 2: text mode may have to hand out a 13
  // held back from the last read with the byte after it. A count of 0
  // without error is end of input, unless an interruption came meanwhile.
  virtual IoResult read(int descriptor, char* buffer, std::size_t capacity) = 0;
  // May write fewer bytes than asked, or fail with EINTR when an
  // interruption cuts it short.
  virtual IoResult write(int descriptor, const char* bytes, std::size_t size) = 0;
  // A line end as write() takes it, so that the bytes a writer holds are the
  // bytes that leave: 13 10 where nothing below converts (POSIX), a line
  // feed where the runtime's text mode adds the 13 (Windows).
  virtual std::string_view lineEnd() = 0;
  // A console, or another device such as the null device: line-buffered.
  virtual bool isCharacterDevice(int descriptor) = 0;

  // Records that the dialogue must stop; safe from a console handler. A read
  // about to start comes back at once with nothing read, one cut short is
  // never taken for end of input, and one already waiting comes back where
  // the system lets it. Implementations call recordInterruption first.
  virtual void requestInterruption() = 0;
  // One load, not a call: every line handed out and every write asks.
  bool interruptionRequested() const { return interruption_.load(); }
  // Asked by a console handler once it has requested the interruption: true,
  // at most once, when the dialogue waits in a read only the handler can end
  // (Windows), so that the handler ends the run itself and the dialogue never
  // goes on. Never waits.
  virtual bool takeOverWaitingRead() = 0;

 protected:
  void recordInterruption() { interruption_.store(true); }

 private:
  std::atomic<bool> interruption_{false};
};

// The process's own descriptors. The first call sets up what they rely on:
// text mode, and a write to a closed pipe or past a file size limit that
// fails instead of killing the process.
Descriptors& systemDescriptors();

// Console control events, with the codes a console handler receives.
namespace consoleEvent {
inline constexpr int ctrlC = 0;
inline constexpr int ctrlBreak = 1;
inline constexpr int close = 2;
inline constexpr int logoff = 5;
inline constexpr int shutdown = 6;
}  // namespace consoleEvent

// True when it has handled the event; otherwise the handler registered before
// it is asked, and last the system's default action ends the process. Runs
// asynchronously (a signal or a system thread): it may only record, request
// an interruption, or end the process.
using ConsoleHandler = bool (*)(int event);

inline constexpr std::size_t consoleHandlerSlots = 4;

// The process around the dialogue: its console handlers and its end. Tests
// replace it.
class Process {
 public:
  virtual ~Process() = default;

  // False when the system refuses, or when all the slots are taken. The
  // handler registered last is asked first.
  virtual bool addConsoleHandler(ConsoleHandler handler) = 0;
  virtual bool removeConsoleHandler(ConsoleHandler handler) = 0;
  // Through the runtime's exit.
  [[noreturn]] virtual void exit(int status) = 0;
  // From inside a console handler: at once, with no atexit handler and no
  // static destructor, as the dialogue's thread may still use what they
  // would destroy.
  [[noreturn]] virtual void exitFromHandler(int status) = 0;
};

Process& systemProcess();

}  // namespace xox::platform
