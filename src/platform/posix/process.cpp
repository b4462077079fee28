// Console events and the end of the process on POSIX: the terminal's signals
// stand in for the Windows console's control events. SIGINT is Ctrl-C,
// SIGQUIT is Ctrl-Break and SIGHUP is the console closing; what no handler
// takes gets the signal's default action, as an unhandled event gets the
// system's on Windows.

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
std::atomic<int> handlerCount{0};
bool signalsCaught = false;

int eventForSignal(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
      return consoleEvent::ctrlC;
    case SIGQUIT:
      return consoleEvent::ctrlBreak;
    default:
      return consoleEvent::close;
  }
}

void onConsoleSignal(int signalNumber) {
  const int savedErrno = errno;
  const int event = eventForSignal(signalNumber);
  for (int i = handlerCount.load() - 1; i >= 0; --i) {
    const ConsoleHandler handler = handlers[static_cast<std::size_t>(i)].load();
    if (handler != nullptr && handler(event)) {
      errno = savedErrno;
      return;
    }
  }
  // Nobody took it: the default action, as soon as this handler returns and
  // the signal is unblocked again.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
  errno = savedErrno;
}

// Takes over the console signals whose disposition is the default. One the
// parent set to be ignored (nohup ignores SIGHUP; a shell starts a background
// job with SIGINT and SIGQUIT ignored) stays ignored for the whole run, as a
// Windows process started with Ctrl-C disabled never sees it.
bool catchConsoleSignals() {
  struct sigaction action {};
  action.sa_handler = onConsoleSignal;
  // No SA_RESTART: a read or write that waits must come back with EINTR.
  action.sa_flags = 0;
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
    const int count = handlerCount.load();
    if (count == static_cast<int>(handlers.size())) return false;
    if (!signalsCaught) {
      if (!catchConsoleSignals()) return false;
      signalsCaught = true;
    }
    handlers[static_cast<std::size_t>(count)].store(handler);
    handlerCount.store(count + 1);
    return true;
  }

  bool removeConsoleHandler(ConsoleHandler handler) override {
    const int count = handlerCount.load();
    for (int i = 0; i < count; ++i) {
      if (handlers[static_cast<std::size_t>(i)].load() != handler) continue;
      for (int j = i; j + 1 < count; ++j) {
        handlers[static_cast<std::size_t>(j)].store(
            handlers[static_cast<std::size_t>(j + 1)].load());
      }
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
