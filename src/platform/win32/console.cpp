// Console control events, the diagnostic line and the end of the process on
// Windows, through KERNEL32 and the runtime library msvcrt.dll.

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <array>
#include <atomic>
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
  // Gathered in a fixed buffer, so nothing is allocated, and handed to the
  // runtime's _write in one call: on a console standard error is unbuffered,
  // and formatted output (mingw's printf, which libstdc++ imposes) would leave
  // one byte per write. Descriptor 2 is in text mode: the runtime turns the
  // line end into 13 10.
  char line[1024];
  unsigned length = 0;
  auto flush = [&] {
    for (unsigned sent = 0; sent < length;) {
      const int written = _write(2, line + sent, length - sent);
      if (written <= 0) break;
      sent += static_cast<unsigned>(written);
    }
    length = 0;
  };
  auto append = [&](std::string_view text) {
    for (char character : text) {
      if (length == sizeof line) flush();
      line[length++] = character;
    }
  };
  append(programName);
  append(": ");
  append(message);
  append("\n");
  flush();
}

void exitFromHandler(int status) { std::exit(status); }

}  // namespace xox::platform
