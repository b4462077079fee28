#pragma once

// Descriptor calls on Windows, through the runtime library's own text mode:
// the runtime turns 10 into 13 10 on output and 13 10 into 10 on input.

#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/platform.h"

namespace xox::platform {

// The calls whose results only a real Windows gives (a console read aborted
// by a key, a handler refused), through a table that tests replace. It is
// constant, in read-only data, which is all this protects: each real entry
// is an import stub that jumps through the writable import address table.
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
inline constexpr SystemCalls windowsCalls{};

// Nothing cuts a read waiting on a pipe short (cancelling one fails under
// Wine), so the dialogue's thread holds a lock at all times except inside a
// read: a console handler that gets the lock has found it waiting there, and
// ends the run itself.
class Win32Descriptors final : public Descriptors {
 public:
  // The thread that makes them is the dialogue's, and holds the lock from
  // here on. Never destroyed: a handler that took the run over keeps the lock.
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
  // Only tries the lock: under Wine, which runs console handlers holding its
  // console lock, a handler that waited would deadlock with a dialogue that
  // takes that lock to remove a handler.
  bool takeOverWaitingRead() override;

 private:
  const SystemCalls& calls_;
  // A critical section, which every Windows from XP on has.
  CRITICAL_SECTION dialogueAtWork_;
  std::atomic<bool> takenOver_{false};
  // Never reset: a console read aborted by an interrupt key waits on it for
  // the handler's verdict.
  HANDLE interruptionEvent_;
};

// Console handlers and the end of the process (process.cpp), over one table
// of handler slots.
class Win32Process final : public Process {
 public:
  explicit Win32Process(const SystemCalls& calls) : calls_(calls) {}

  bool addConsoleHandler(ConsoleHandler handler) override;
  bool removeConsoleHandler(ConsoleHandler handler) override;
  [[noreturn]] void exit(int status) override { std::exit(status); }
  // The runtime's _exit skips its atexit table, and the static destructors.
  [[noreturn]] void exitFromHandler(int status) override { ::_exit(status); }

 private:
  const SystemCalls& calls_;
};

}  // namespace xox::platform
