#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace xox::platform {
namespace {

// Runs `body` in a child process, which ends with its result as status; the
// interruption it requests would otherwise stay with the test process.
template <typename Body>
int inChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10);  // a read that never returns shows as a signal, not a hang
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Interruption, AReadAboutToStartWhenItArrivesReturnsAtOnce) {
  // The window a check-then-read would leave open: the interruption comes
  // after the last check and before the read call, on an input that would
  // block for ever.
  const int status = inChild([] {
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[0], STDIN_FILENO) < 0) return 2;
    prepareProcess();
    requestInterruption();
    char buffer[512];
    const IoResult result = systemDescriptors().read(standardInput, buffer, sizeof buffer);
    return result.count == 0 && !result.failed() && systemDescriptors().interruptionRequested()
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace xox::platform
