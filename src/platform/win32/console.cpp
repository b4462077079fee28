// Console control events and the end of the process on Windows, through
// KERNEL32 and the runtime library msvcrt.dll.

#include <fcntl.h>
#include <stdlib.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdlib>

#include "platform/platform.h"

namespace xox::platform {

namespace {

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

class Win32Process final : public Process {
 public:
  Win32Process() {
    // Standard descriptors keep the text mode they start in; nothing here or
    // later switches one to binary.
    _fmode = _O_TEXT;
  }

  bool addConsoleHandler(ConsoleHandler handler) override {
    for (std::size_t slot = 0; slot < handlerSlots; ++slot) {
      ConsoleHandler empty = nullptr;
      if (!handlers[slot].compare_exchange_strong(empty, handler)) continue;
      if (SetConsoleCtrlHandler(routines[slot], TRUE)) return true;
      handlers[slot].store(nullptr);
      return false;
    }
    return false;
  }

  bool removeConsoleHandler(ConsoleHandler handler) override {
    for (std::size_t slot = 0; slot < handlerSlots; ++slot) {
      if (handlers[slot].load() != handler) continue;
      if (!SetConsoleCtrlHandler(routines[slot], FALSE)) return false;
      handlers[slot].store(nullptr);
      return true;
    }
    return false;
  }

  [[noreturn]] void exit(int status) override { std::exit(status); }
  [[noreturn]] void exitFromHandler(int status) override { std::exit(status); }
};

}  // namespace

Process& systemProcess() {
  static Win32Process process;
  return process;
}

}  // namespace xox::platform
