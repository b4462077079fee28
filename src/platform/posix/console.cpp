// Console events on POSIX: the terminal's signals stand in for the Windows
// console's control events. SIGINT is Ctrl-C, SIGQUIT is Ctrl-Break and
// SIGHUP is the console closing; what no handler takes gets the signal's
// default action, as an unhandled event gets the system's on Windows.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix/posix_descriptors.h"

namespace xox::platform {

namespace {

constexpr std::array<int, 3> consoleSignals = {SIGINT, SIGQUIT, SIGHUP};

std::array<std::atomic<ConsoleHandler>, 4> handlers{};
std::atomic<int> handlerCount{0};
bool signalsCaught = false;

std::atomic<bool> interruption{false};
// The read end of a pipe whose write end is already closed: put in place of
// standard input, it makes a read about to start end at once.
int endedInput = -1;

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

bool catchConsoleSignals() {
  struct sigaction action {};
  action.sa_handler = onConsoleSignal;
  // No SA_RESTART: a read waiting for input must come back with EINTR.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : consoleSignals) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : consoleSignals) {
    if (::sigaction(signalNumber, &action, nullptr) != 0) return false;
  }
  return true;
}

}  // namespace

void prepareProcess() {
  // A write to a pipe nobody reads must fail with EPIPE and be reported, as
  // it is on Windows, instead of killing the process silently.
  ::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    ::close(ends[1]);
    // Kept clear of the standard descriptors: with standard input closed, the
    // pipe would otherwise become standard input and be read as its end.
    endedInput = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 3);
    ::close(ends[0]);
  }
}

bool addConsoleHandler(ConsoleHandler handler) {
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

bool removeConsoleHandler(ConsoleHandler handler) {
  const int count = handlerCount.load();
  for (int i = 0; i < count; ++i) {
    if (handlers[static_cast<std::size_t>(i)].load() != handler) continue;
    for (int j = i; j + 1 < count; ++j) {
      handlers[static_cast<std::size_t>(j)].store(handlers[static_cast<std::size_t>(j + 1)].load());
    }
    handlerCount.store(count - 1);
    return true;
  }
  return false;
}

void requestInterruption() {
  interruption.store(true);
  // A read blocked in the kernel comes back with EINTR as this signal handler
  // returns. One about to start would miss that and wait for input, so
  // standard input is swapped for a pipe that is already at its end: the
  // read returns at once and the interruption is seen.
  if (endedInput >= 0) ::dup2(endedInput, STDIN_FILENO);
}

bool interruptionRequested() { return interruption.load(); }

void exitFromHandler(int status) { ::_exit(status); }

void writeDiagnosticLine(std::string_view programName, std::string_view message) {
  // Gathered and converted in a fixed buffer, so nothing is allocated and a
  // usual line leaves in one write.
  char line[1024];
  std::size_t length = 0;
  auto append = [&](std::string_view text) {
    for (char character : text) {
      if (length + 2 > sizeof line) {
        writeAll(STDERR_FILENO, line, length);
        length = 0;
      }
      if (character == '\n') line[length++] = '\r';
      line[length++] = character;
    }
  };
  append(programName);
  append(": ");
  append(message);
  append("\n");
  writeAll(STDERR_FILENO, line, length);
}

}  // namespace xox::platform
