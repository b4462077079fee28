// Console control events, the diagnostic line and the end of the process on
// Windows, through KERNEL32 and the runtime library msvcrt.dll.

// The runtime's own fprintf, not mingw's replacement: the runtime buffers a
// whole call on standard error, so the diagnostic line leaves in one write.
#define __USE_MINGW_ANSI_STDIO 0

#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/win32/win32_descriptors.h"

namespace xox::platform {

namespace {

std::atomic<bool> interruption{false};
// Manual-reset and never reset: whoever waits on it after the interruption
// returns at once.
const HANDLE interruptionSignal = CreateEventW(nullptr, TRUE, FALSE, nullptr);

constexpr std::size_t handlerSlots = 4;
std::array<std::atomic<ConsoleHandler>, handlerSlots> handlers{};

template <std::size_t slot>
BOOL WINAPI dispatch(DWORD event) {
  const ConsoleHandler handler = handlers[slot].load();
  return handler != nullptr && handler(static_cast<int>(event)) ? TRUE : FALSE;
}

// One system routine per handler, so that the system's own chain decides who
// is asked first and what happens to an event nobody handles.
constexpr std::array<PHANDLER_ROUTINE, handlerSlots> routines = {dispatch<0>, dispatch<1>,
                                                                 dispatch<2>, dispatch<3>};

int precision(std::string_view text) {
  return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
}

}  // namespace

void prepareProcess() {
  // Standard descriptors keep the text mode they start in; nothing here or
  // later switches one to binary.
  _fmode = _O_TEXT;
}

bool addConsoleHandler(ConsoleHandler handler) {
  for (std::size_t slot = 0; slot < handlerSlots; ++slot) {
    ConsoleHandler empty = nullptr;
    if (!handlers[slot].compare_exchange_strong(empty, handler)) continue;
    if (SetConsoleCtrlHandler(routines[slot], TRUE)) return true;
    handlers[slot].store(nullptr);
    return false;
  }
  return false;
}

bool removeConsoleHandler(ConsoleHandler handler) {
  for (std::size_t slot = 0; slot < handlerSlots; ++slot) {
    if (handlers[slot].load() != handler) continue;
    if (!SetConsoleCtrlHandler(routines[slot], FALSE)) return false;
    handlers[slot].store(nullptr);
    return true;
  }
  return false;
}

void requestInterruption() {
  interruption.store(true);
  // Wakes the dialogue if it waits for the reader thread or for the verdict
  // on an aborted console read.
  SetEvent(interruptionSignal);
}

bool interruptionRequested() { return interruption.load(); }

HANDLE interruptionEvent() { return interruptionSignal; }

void writeDiagnosticLine(std::string_view programName, std::string_view message) {
  // Both texts go in as arguments, never as the format.
  std::fprintf(stderr, "%.*s: %.*s\n", precision(programName), programName.data(),
               precision(message), message.data());
}

void exitFromHandler(int status) { std::exit(status); }

}  // namespace xox::platform
