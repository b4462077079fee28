#include "platform/win32/descriptors.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace xox::platform {

namespace {

// How long a console read aborted by an interrupt key waits for the console
// handler's verdict. The system starts the handler at the same key press, so
// this only bounds the wait should no handler be asked at all (the key is
// being ignored); the read is then issued again.
constexpr DWORD handlerVerdictWait = 1000;  // milliseconds

unsigned runtimeCount(std::size_t size) {
  return static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
}

// Ctrl-C or Ctrl-Break during a console read ends it with nothing read,
// leaving last-error code 995 on the standard-input handle.
bool abortedByInterruptKey(int descriptor) {
  if (GetLastError() != ERROR_OPERATION_ABORTED) return false;
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)) == GetStdHandle(STD_INPUT_HANDLE);
}

// One `_read`, except that a console read aborted by an interrupt key is never
// taken for end of input: it is given up once the key has interrupted the
// dialogue, and issued again otherwise.
IoResult readDescriptor(int descriptor, char* buffer, std::size_t capacity, HANDLE interruption) {
  for (;;) {
    // So that a 995 left by an earlier call is not taken for this one's.
    SetLastError(ERROR_SUCCESS);
    const int got = _read(descriptor, buffer, runtimeCount(capacity));
    const int errorNumber = errno;
    if (got > 0) return {static_cast<std::size_t>(got), 0};
    // The system reports the aborted read as a success; should the runtime
    // see a failure in it, it is the same abort all the same.
    if (!abortedByInterruptKey(descriptor)) return {0, got < 0 ? errorNumber : 0};
    if (WaitForSingleObject(interruption, handlerVerdictWait) == WAIT_OBJECT_0) return {};
  }
}

// The error number of a failed `_write`. A pipe whose reading end is closed
// is EPIPE, which the runtime gives for the system's own codes for it (109,
// 232) but not for 233, the code Wine reports for the same pipe: the runtime
// makes that EINVAL.
int writeErrorNumber() {
  const int errorNumber = errno;
  return errorNumber == EINVAL && _doserrno == ERROR_PIPE_NOT_CONNECTED ? EPIPE : errorNumber;
}

// Waits a moment for `condition` before the caller sleeps on a condition
// variable. The two threads hand each read over in turn, and a hand-over
// through a sleep and a wake-up costs more than the read itself, while the
// other thread usually answers within microseconds. The wait is bounded (a
// few milliseconds) and now and then gives the processor to whatever else is
// ready to run, such as the program writing into the pipe; with a single
// processor the other thread cannot answer while this one waits, so it does
// not wait at all.
template <typename Condition>
void awaitBriefly(Condition condition) {
  static const bool severalProcessors = [] {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors > 1;
  }();
  if (!severalProcessors) return;
  constexpr int checks = 100000;
  constexpr int checksBetweenYields = 1024;
  for (int check = 1; check <= checks && !condition(); ++check) {
    if (check % checksBetweenYields == 0) {
      SwitchToThread();
    } else {
      YieldProcessor();
    }
  }
}

}  // namespace

bool pipeReadReturnsAtOnce(HANDLE pipe, char* scratch, std::size_t capacity) {
  const auto window = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
  DWORD seen = 0;
  DWORD held = 0;
  if (!PeekNamedPipe(pipe, scratch, window, &seen, &held, nullptr) || held == 0) return false;
  // The read takes up to `capacity` bytes, or one fewer after a byte the
  // runtime held back. Where what it takes ends in a 13, the text mode reads
  // the next byte too, to see whether it is a 10: that waits unless the pipe
  // holds one more.
  if (held > capacity) return true;
  return seen == held && scratch[held - 1] != '\r';
}

bool BackgroundReader::start(HANDLE interruption) {
  interruption_ = interruption;
  // Through the runtime, so that the thread has its own errno.
  started_ = _beginthreadex(nullptr, 0, serve, this, 0, nullptr) != 0;
  return started_;
}

IoResult BackgroundReader::read(int descriptor, char* buffer, std::size_t capacity) {
  AcquireSRWLockExclusive(&lock_);
  // After an interruption no read starts: its input would be lost.
  if (interrupted_) {
    ReleaseSRWLockExclusive(&lock_);
    return {};
  }
  descriptor_ = descriptor;
  capacity_ = std::min(capacity, buffer_.size());
  requested_ = true;
  done_ = false;
  const bool readerAsleep = readerSleeping_;
  ReleaseSRWLockExclusive(&lock_);
  if (readerAsleep) WakeConditionVariable(&requestArrived_);
  awaitBriefly([this] { return done_ || interrupted_; });
  AcquireSRWLockExclusive(&lock_);
  while (!done_ && !interrupted_) {
    dialogueSleeping_ = true;
    SleepConditionVariableSRW(&answerOrInterruption_, &lock_, INFINITE, 0);
    dialogueSleeping_ = false;
  }
  // Interrupted: the read is left to finish on its own. No read follows,
  // since every read after an interruption comes back at once.
  IoResult result;
  if (done_) {
    result = result_;
    std::memcpy(buffer, buffer_.data(), result.count);
  }
  ReleaseSRWLockExclusive(&lock_);
  return result;
}

void BackgroundReader::interrupt() {
  AcquireSRWLockExclusive(&lock_);
  interrupted_ = true;
  ReleaseSRWLockExclusive(&lock_);
  WakeAllConditionVariable(&answerOrInterruption_);
}

unsigned __stdcall BackgroundReader::serve(void* reader) {
  auto& self = *static_cast<BackgroundReader*>(reader);
  for (;;) {
    awaitBriefly([&self] { return self.requested_.load(); });
    AcquireSRWLockExclusive(&self.lock_);
    while (!self.requested_) {
      self.readerSleeping_ = true;
      SleepConditionVariableSRW(&self.requestArrived_, &self.lock_, INFINITE, 0);
      self.readerSleeping_ = false;
    }
    self.requested_ = false;
    const int descriptor = self.descriptor_;
    const std::size_t capacity = self.capacity_;
    ReleaseSRWLockExclusive(&self.lock_);
    const IoResult result =
        readDescriptor(descriptor, self.buffer_.data(), capacity, self.interruption_);
    AcquireSRWLockExclusive(&self.lock_);
    self.result_ = result;
    self.done_ = true;
    const bool dialogueAsleep = self.dialogueSleeping_;
    ReleaseSRWLockExclusive(&self.lock_);
    if (dialogueAsleep) WakeConditionVariable(&self.answerOrInterruption_);
  }
}

// The event is never closed: a read left behind on the reader thread may
// still wait on it as the process ends.
Win32Descriptors::Win32Descriptors()
    : interruptionEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

IoResult Win32Descriptors::read(int descriptor, char* buffer, std::size_t capacity) {
  // A read about to start would wait for input nobody is going to read.
  if (interruptionRequested()) return {};
  // A read that cannot wait is made directly, spared the trip to the reader
  // thread.
  if (!readMayWait(descriptor, buffer, capacity) ||
      (!reader_.started() && !reader_.start(interruptionEvent_))) {
    return readDescriptor(descriptor, buffer, capacity, interruptionEvent_);
  }
  return reader_.read(descriptor, buffer, capacity);
}

IoResult Win32Descriptors::write(int descriptor, const char* bytes, std::size_t size) {
  const int written = _write(descriptor, bytes, runtimeCount(size));
  if (written < 0) return {0, writeErrorNumber()};
  return {static_cast<std::size_t>(written), 0};
}

// The null device counts too, as it does for the runtime.
bool Win32Descriptors::isCharacterDevice(int descriptor) { return _isatty(descriptor) != 0; }

void Win32Descriptors::requestInterruption() {
  interruption_.store(true);
  // A write already waiting on a pipe is not cut short: the dialogue takes
  // the interruption when that write returns, before any other.
  SetEvent(interruptionEvent_);
  reader_.interrupt();
}

bool Win32Descriptors::interruptionRequested() { return interruption_.load(); }

bool Win32Descriptors::readMayWait(int descriptor, char* buffer, std::size_t capacity) {
  Kind& kind = kinds_.at(static_cast<std::size_t>(descriptor));
  // Looked up only where it is needed: a disk file is read without it.
  const auto handle = [descriptor] { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); };
  if (kind == Kind::unknown) {
    switch (GetFileType(handle())) {
      case FILE_TYPE_DISK:
        kind = Kind::diskFile;
        break;
      // Wine cannot look into a pipe that comes from outside Wine: its reads
      // all go to the reader thread, without asking every time.
      case FILE_TYPE_PIPE:
        kind = PeekNamedPipe(handle(), nullptr, 0, nullptr, nullptr, nullptr) ? Kind::pipe
                                                                              : Kind::other;
        break;
      default:
        kind = Kind::other;
    }
  }
  switch (kind) {
    case Kind::diskFile:
      return false;
    case Kind::pipe:
      return !pipeReadReturnsAtOnce(handle(), buffer, capacity);
    default:
      return true;
  }
}

Descriptors& systemDescriptors() {
  static Win32Descriptors descriptors = [] {
    // Standard descriptors keep the text mode they start in; nothing here or
    // later switches one to binary.
    _fmode = _O_TEXT;
    return Win32Descriptors();
  }();
  return descriptors;
}

}  // namespace xox::platform
