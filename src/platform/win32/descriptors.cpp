#include "platform/win32/descriptors.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace xox::platform {

namespace {

// How long a console read aborted by an interrupt key waits for the
// handler's verdict: the system starts the handler at the same key press, so
// this only bounds the wait for a key being ignored.
constexpr DWORD handlerVerdictWait = 1000;  // milliseconds

unsigned runtimeCount(std::size_t size) {
  return static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
}

// Ctrl-C or Ctrl-Break during a console read ends it with nothing read,
// leaving last-error code 995 on the standard-input handle.
bool abortedByInterruptKey(const SystemCalls& calls, int descriptor) {
  if (calls.getLastError() != ERROR_OPERATION_ABORTED) return false;
  return reinterpret_cast<HANDLE>(calls.getOsfHandle(descriptor)) ==
         calls.getStdHandle(STD_INPUT_HANDLE);
}

// One `_read`, where a console read aborted by an interrupt key is never end
// of input: it is given up once the key has interrupted the dialogue, and
// issued again otherwise.
IoResult readDescriptor(const SystemCalls& calls, int descriptor, char* buffer,
                        std::size_t capacity, HANDLE interruption) {
  for (;;) {
    // So that a 995 left by an earlier call is not taken for this one's.
    calls.setLastError(ERROR_SUCCESS);
    const int got = calls.read(descriptor, buffer, runtimeCount(capacity));
    const int errorNumber = errno;
    if (got > 0) return {static_cast<std::size_t>(got), 0};
    // The system reports the aborted read as a success; a failure the
    // runtime sees in it is the same abort.
    if (!abortedByInterruptKey(calls, descriptor)) return {0, got < 0 ? errorNumber : 0};
    const DWORD verdict = calls.waitForSingleObject(interruption, handlerVerdictWait);
    if (verdict == WAIT_OBJECT_0) return {};
  }
}

// The error number of a failed `_write`: EPIPE for a pipe whose reading end
// is closed, also for 233, Wine's code for it, which the runtime makes EINVAL.
int writeErrorNumber() {
  const int errorNumber = errno;
  return errorNumber == EINVAL && _doserrno == ERROR_PIPE_NOT_CONNECTED ? EPIPE : errorNumber;
}

}  // namespace

// The event is never closed: the process may end while a read waits on it.
Win32Descriptors::Win32Descriptors(const SystemCalls& calls)
    : calls_(calls), interruptionEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  InitializeCriticalSection(&dialogueAtWork_);
  EnterCriticalSection(&dialogueAtWork_);
}

IoResult Win32Descriptors::read(int descriptor, char* buffer, std::size_t capacity) {
  LeaveCriticalSection(&dialogueAtWork_);
  // After the lock is left: an interruption requested before found the
  // dialogue at work, and a read started now would wait for nobody.
  IoResult result;
  if (!interruptionRequested()) {
    result = readDescriptor(calls_, descriptor, buffer, capacity, interruptionEvent_);
  }
  // Waits for good once a handler has taken the run over.
  EnterCriticalSection(&dialogueAtWork_);
  return result;
}

IoResult Win32Descriptors::write(int descriptor, const char* bytes, std::size_t size) {
  const int written = calls_.write(descriptor, bytes, runtimeCount(size));
  if (written < 0) return {0, writeErrorNumber()};
  return {static_cast<std::size_t>(written), 0};
}

// The null device counts too, as it does for the runtime.
bool Win32Descriptors::isCharacterDevice(int descriptor) { return _isatty(descriptor) != 0; }

void Win32Descriptors::requestInterruption() {
  recordInterruption();
  SetEvent(interruptionEvent_);
}

// The lock is kept once taken, which keeps the dialogue out of the ending. A
// second call on the same thread gets the lock again, but not the run.
bool Win32Descriptors::takeOverWaitingRead() {
  if (!TryEnterCriticalSection(&dialogueAtWork_)) return false;
  return !takenOver_.exchange(true);
}

Descriptors& systemDescriptors() {
  static Win32Descriptors descriptors = [] {
    // Standard descriptors keep the text mode they start in.
    _fmode = _O_TEXT;
    return Win32Descriptors(windowsCalls);
  }();
  return descriptors;
}

}  // namespace xox::platform
