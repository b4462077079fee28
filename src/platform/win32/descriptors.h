#pragma once

// Descriptor calls on Windows, through the runtime library's own text mode:
// the runtime turns 10 into 13 10 on output and 13 10 into 10 on input.

#include <io.h>
#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace xox::platform {

// The runtime and system calls whose results only a real Windows gives (a
// console read aborted by a key, a handler refused), called through a table
// that whoever makes the descriptors or the process hands in: the program the
// real calls, a test its own, which answer in their place. A member left out
// is the real call. Tables are constant, so their entries sit in read-only
// data and no stray write can redirect one; that is all this protects. The
// reference to a table is held in writable memory, and each real entry is an
// import stub that jumps through the import address table, which the linker
// lays out writable.
struct SystemCalls {
  decltype(&_read) read = _read;
  decltype(&_write) write = _write;
  decltype(&GetLastError) getLastError = GetLastError;
  decltype(&SetLastError) setLastError = SetLastError;
  decltype(&_get_osfhandle) getOsfHandle = _get_osfhandle;
  decltype(&GetStdHandle) getStdHandle = GetStdHandle;
  decltype(&WaitForSingleObject) waitForSingleObject = WaitForSingleObject;
  decltype(&SetConsoleCtrlHandler) setConsoleCtrlHandler = SetConsoleCtrlHandler;
};
// The real calls, in read-only data.
inline constexpr SystemCalls windowsCalls{};

// Every read is made on the dialogue's own thread, as the runtime makes it.
// Nothing cuts a read waiting on a pipe short (cancelling one fails under
// Wine), so the dialogue holds a lock at all times except inside a read (the
// program reads standard input alone): a console handler that gets the lock
// has found it waiting there, and ends the run itself.
class Win32Descriptors final : public Descriptors {
 public:
  // The thread that makes the descriptors is the dialogue's: it holds the
  // lock from here on. Never destroyed while the process runs: a handler
  // that has taken the run over keeps the lock to the end.
  explicit Win32Descriptors(const SystemCalls& calls);
  Win32Descriptors(const Win32Descriptors&) = delete;
  Win32Descriptors& operator=(const Win32Descriptors&) = delete;

  IoResult read(int descriptor, char* buffer, std::size_t capacity) override;
  IoResult write(int descriptor, const char* bytes, std::size_t size) override;
  // The runtime's text mode adds the 13.
  std::string_view lineEnd() override { return "\n"; }
  bool isCharacterDevice(int descriptor) override;
  // Safe from a console handler's thread: an atomic store and SetEvent.
  void requestInterruption() override;
  // Only tries the lock. A handler that waited for it would deadlock under
  // Wine, which runs console handlers while it holds its console lock: the
  // dialogue, ending the run, takes that lock to remove a handler.
  bool takeOverWaitingRead() override;

 private:
  const SystemCalls& calls_;
  // A critical section, which every Windows from XP on has.
  CRITICAL_SECTION dialogueAtWork_;
  std::atomic<bool> takenOver_{false};
  // Manual-reset and never reset: a console read aborted by the interrupt key
  // waits on it for the handler's verdict, and returns at once after it.
  HANDLE interruptionEvent_;
};

// Console handler registration and the end of the process (process.cpp). Every
// such process shares the one table of handler slots.
class Win32Process final : public Process {
 public:
  explicit Win32Process(const SystemCalls& calls) : calls_(calls) {}

  bool addConsoleHandler(ConsoleHandler handler) override;
  bool removeConsoleHandler(ConsoleHandler handler) override;
  [[noreturn]] void exit(int status) override;
  [[noreturn]] void exitFromHandler(int status) override;

 private:
  const SystemCalls& calls_;
};

}  // namespace xox::platform
