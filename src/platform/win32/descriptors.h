#pragma once

// Descriptor calls on Windows, through the runtime library's own text mode:
// the runtime turns 10 into 13 10 on output and 13 10 into 10 on input.

#include <windows.h>

#include <array>
#include <atomic>

#include "platform/platform.h"

namespace xox::platform {

// Whether a read of up to `capacity` bytes from `pipe`, through the runtime's
// text mode, comes back without waiting for input. Looks at what the pipe
// holds through `scratch`, `capacity` bytes long. False for a pipe that cannot
// be looked into.
bool pipeReadReturnsAtOnce(HANDLE pipe, char* scratch, std::size_t capacity);

// Makes the reads of standard input that may wait, on a thread of its own, so
// that the dialogue can stop waiting the moment an interruption is requested.
// Cancelling a read blocked on a pipe does not work everywhere (it fails under
// Wine), but walking away from it does: once interrupted, the process only
// ends.
class BackgroundReader {
 public:
  // Starts the thread; false when the system refuses one. `interruption` is
  // the event that a console read aborted by an interrupt key waits on.
  bool start(HANDLE interruption);
  bool started() const { return started_; }
  // One read on the thread. Comes back with nothing read as soon as an
  // interruption is requested, leaving the read behind.
  IoResult read(int descriptor, char* buffer, std::size_t capacity);
  // Ends the wait of the read in progress and of every later one. Safe from
  // a console handler's thread.
  void interrupt();

 private:
  static unsigned __stdcall serve(void* reader);

  // A slim lock and condition variables rather than events: under Wine each
  // wait on an event or SetEvent is a round trip to the Wine server, while
  // these stay within the process.
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE requestArrived_ = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE answerOrInterruption_ = CONDITION_VARIABLE_INIT;
  bool started_ = false;
  // Changed under the lock; atomic so that each side can watch for the
  // other's change for a moment before it sleeps.
  std::atomic<bool> requested_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> interrupted_{false};
  // Whether either thread sleeps on its condition variable, so that a thread
  // the other finds still watching is not woken: a wake-up is a system call.
  bool readerSleeping_ = false;
  bool dialogueSleeping_ = false;
  HANDLE interruption_ = nullptr;
  int descriptor_ = 0;
  std::size_t capacity_ = 0;
  IoResult result_;
  // The thread's own buffer: a read left behind may still fill it later.
  std::array<char, 4096> buffer_{};
};

class Win32Descriptors final : public Descriptors {
 public:
  Win32Descriptors();
  Win32Descriptors(const Win32Descriptors&) = delete;
  Win32Descriptors& operator=(const Win32Descriptors&) = delete;

  IoResult read(int descriptor, char* buffer, std::size_t capacity) override;
  IoResult write(int descriptor, const char* bytes, std::size_t size) override;
  bool isCharacterDevice(int descriptor) override;
  // Safe from a console handler's thread: an atomic store and SetEvent.
  void requestInterruption() override;
  bool interruptionRequested() override;

 private:
  // Whether this read can wait for input: never from a disk file, from a
  // pipe unless it holds what the read takes, from anything else always.
  bool readMayWait(int descriptor, char* buffer, std::size_t capacity);

  enum class Kind : char { unknown, diskFile, pipe, other };
  std::array<Kind, 3> kinds_{};
  BackgroundReader reader_;
  std::atomic<bool> interruption_{false};
  // Manual-reset and never reset: whoever waits on it after the interruption
  // (the dialogue waiting for the reader thread, or a console read aborted by
  // the key waiting for the handler's verdict) returns at once.
  HANDLE interruptionEvent_;
};

}  // namespace xox::platform
