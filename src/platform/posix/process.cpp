// Console events and the end of the process on POSIX: SIGINT is Ctrl-C,
// SIGQUIT Ctrl-Break and SIGHUP the console closing. What no handler takes
// gets the signal's default action, as an unhandled event the system's on
// Windows.

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

namespace xox::platform {

namespace {

constexpr std::array<int, 3> consoleSignals = {SIGINT, SIGQUIT, SIGHUP};

std::array<std::atomic<ConsoleHandler>, consoleHandlerSlots> handlers{};
std::atomic<std::size_t> handlerCount{0};
bool signalsCaught = false;

void onConsoleSignal(int signalNumber) {
  const int savedErrno = errno;
  const int event = signalNumber == SIGINT    ? consoleEvent::ctrlC
                    : signalNumber == SIGQUIT ? consoleEvent::ctrlBreak
                                              : consoleEvent::close;
  for (std::size_t slot = handlerCount.load(); slot-- > 0;) {
    const ConsoleHandler handler = handlers[slot].load();
    if (handler != nullptr && handler(event)) {
      errno = savedErrno;
      return;
    }
  }
  // The default action, once this handler returns and unblocks the signal.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
  errno = savedErrno;
}

// Takes over the console signals whose disposition is the default. One the
// parent set to be ignored (nohup ignores SIGHUP; a shell starts a background
// job with SIGINT and SIGQUIT ignored) stays ignored for the whole run, as a
// Windows process started with Ctrl-C disabled never sees it.
bool catchConsoleSignals() {
  // No SA_RESTART among the flags: a waiting read or write comes back with EINTR.
  struct sigaction action {};
  action.sa_handler = onConsoleSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : consoleSignals) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : consoleSignals) {
    struct sigaction inherited {};
    if (::sigaction(signalNumber, nullptr, &inherited) != 0) return false;
    if (inherited.sa_handler == SIG_IGN) continue;
    if (::sigaction(signalNumber, &action, nullptr) != 0) return false;
  }
  return true;
}

class PosixProcess final : public Process {
 public:
  bool addConsoleHandler(ConsoleHandler handler) override {
    const std::size_t count = handlerCount.load();
    if (count == handlers.size()) return false;
    if (!signalsCaught) signalsCaught = catchConsoleSignals();
    if (!signalsCaught) return false;
    handlers[count].store(handler);
    handlerCount.store(count + 1);
    return true;
  }

  bool removeConsoleHandler(ConsoleHandler handler) override {
    const std::size_t count = handlerCount.load();
    for (std::size_t slot = 0; slot < count; ++slot) {
      if (handlers[slot].load() != handler) continue;
      for (; slot + 1 < count; ++slot) handlers[slot].store(handlers[slot + 1].load());
      handlerCount.store(count - 1);
      return true;
    }
    return false;
  }

  [[noreturn]] void exit(int status) override { std::exit(status); }
  [[noreturn]] void exitFromHandler(int status) override { ::_exit(status); }
};

}  // namespace

Process& systemProcess() {
  static PosixProcess process;
  return process;
}

}  // namespace xox::platform
