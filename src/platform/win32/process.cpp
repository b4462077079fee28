// Console control events and the end of the process on Windows, through
// KERNEL32 and the runtime library msvcrt.dll.

#include <windows.h>

#include <array>
#include <atomic>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/descriptors.h"

namespace xox::platform {

namespace {

// Walks over the slots go through at(): one that ran past the table would
// throw, not overwrite what lies beyond it.
std::array<std::atomic<ConsoleHandler>, consoleHandlerSlots> handlers{};

template <std::size_t slot>
BOOL WINAPI dispatch(DWORD event) {
  const ConsoleHandler handler = handlers[slot].load();
  return handler != nullptr && handler(static_cast<int>(event)) ? TRUE : FALSE;
}

// One system routine per handler, so that the system's own chain decides who
// is asked first and what happens to an event nobody handles.
template <std::size_t... slot>
constexpr std::array<PHANDLER_ROUTINE, sizeof...(slot)> routinesFor(std::index_sequence<slot...>) {
  return {dispatch<slot>...};
}
constexpr auto routines = routinesFor(std::make_index_sequence<consoleHandlerSlots>());

}  // namespace

bool Win32Process::addConsoleHandler(ConsoleHandler handler) {
  for (std::size_t slot = 0; slot < consoleHandlerSlots; ++slot) {
    ConsoleHandler empty = nullptr;
    if (!handlers.at(slot).compare_exchange_strong(empty, handler)) continue;
    if (calls_.setConsoleCtrlHandler(routines[slot], TRUE)) return true;
    handlers[slot].store(nullptr);
    return false;
  }
  return false;
}

bool Win32Process::removeConsoleHandler(ConsoleHandler handler) {
  for (std::size_t slot = 0; slot < consoleHandlerSlots; ++slot) {
    if (handlers.at(slot).load() != handler) continue;
    if (!calls_.setConsoleCtrlHandler(routines[slot], FALSE)) return false;
    handlers[slot].store(nullptr);
    return true;
  }
  return false;
}

Process& systemProcess() {
  static Win32Process process(windowsCalls);
  return process;
}

}  // namespace xox::platform
