// The Windows descriptors given what only a real Windows answers, through
// runtime and system calls that answer as each case says: a console read that
// an interrupt key aborts is never end of input, nor is end of input taken for
// an abort an earlier call left behind, end of input never carries an error
// number, and a failed write keeps its own, a closed pipe's above all.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "param_name.h"
#include "platform/win32/descriptors.h"

namespace xox::platform {
namespace {

// The console's input handle, and another one.
const auto consoleInput = reinterpret_cast<HANDLE>(0x1230);
const auto otherHandle = reinterpret_cast<HANDLE>(0x4560);

// What the console handler that the key starts does, and when.
enum class Handler { leavesTheDialogue, interruptsDuringTheRead, interruptsDuringTheWait };

// One `_read` as the runtime answers it.
struct ReadAnswer {
  int result;       // bytes delivered ("abc..."), 0, or -1 for a failure
  int errorNumber;  // errno left behind: the failure's, or one from before
  // The last-error code left behind; none for a read that leaves the code
  // as it found it, as a read that succeeds may.
  std::optional<DWORD> lastError;
  Handler handler = Handler::leavesTheDialogue;
};

// The calls a test's descriptors made, and what they are answered.
struct Runtime {
  Win32Descriptors* descriptors = nullptr;
  HANDLE handle = consoleInput;  // behind the descriptor read
  std::vector<ReadAnswer> answers;
  std::size_t answered = 0;
  DWORD lastError = ERROR_SUCCESS;
  Handler handler = Handler::leavesTheDialogue;
  std::vector<std::string> calls;
  std::vector<DWORD> waitTimeouts;
  struct Read {
    int descriptor;
    void* buffer;
    unsigned capacity;
  };
  std::vector<Read> reads;
};

Runtime runtime;

// Past the answers it was given, the runtime reports end of input.
int __cdecl scriptedRead(int descriptor, void* buffer, unsigned capacity) {
  runtime.calls.push_back("read");
  runtime.reads.push_back({descriptor, buffer, capacity});
  const ReadAnswer answer = runtime.answered < runtime.answers.size()
                                ? runtime.answers[runtime.answered++]
                                : ReadAnswer{0, 0, ERROR_SUCCESS};
  if (answer.result > 0) std::memcpy(buffer, "abcdefgh", static_cast<std::size_t>(answer.result));
  errno = answer.errorNumber;
  if (answer.lastError) runtime.lastError = *answer.lastError;
  runtime.handler = answer.handler;
  if (runtime.handler == Handler::interruptsDuringTheRead) {
    runtime.descriptors->requestInterruption();
  }
  return answer.result;
}

DWORD WINAPI scriptedLastError() { return runtime.lastError; }
void WINAPI scriptedSetLastError(DWORD code) { runtime.lastError = code; }

intptr_t __cdecl scriptedOsfHandle(int /*descriptor*/) {
  return reinterpret_cast<intptr_t>(runtime.handle);
}

HANDLE WINAPI scriptedStdHandle(DWORD which) {
  return which == STD_INPUT_HANDLE ? consoleInput : otherHandle;
}

// Answers at once with the state the event is in: a real wait on it returns
// at once when it is set, and only after the timeout when it is not.
DWORD WINAPI scriptedWait(HANDLE event, DWORD timeout) {
  if (runtime.handler == Handler::interruptsDuringTheWait) {
    runtime.descriptors->requestInterruption();
  }
  const DWORD state = WaitForSingleObject(event, 0);
  runtime.calls.push_back(state == WAIT_OBJECT_0 ? "wait: set" : "wait: timed out");
  runtime.waitTimeouts.push_back(timeout);
  return state;
}

// What a write is answered: its result, errno and the system's own code.
struct WriteAnswer {
  int result;
  int errorNumber;
  unsigned long systemCode;
};
WriteAnswer writeAnswer;

int __cdecl scriptedWrite(int descriptor, const void* /*bytes*/, unsigned size) {
  runtime.calls.push_back("write " + std::to_string(descriptor) + " " + std::to_string(size));
  errno = writeAnswer.errorNumber;
  _doserrno = writeAnswer.systemCode;
  return writeAnswer.result;
}

// The calls above in place of the system's; the console handler calls are
// not made by the descriptors.
constexpr SystemCalls scriptedCalls{.read = scriptedRead,
                                    .write = scriptedWrite,
                                    .getLastError = scriptedLastError,
                                    .setLastError = scriptedSetLastError,
                                    .getOsfHandle = scriptedOsfHandle,
                                    .getStdHandle = scriptedStdHandle,
                                    .waitForSingleObject = scriptedWait};

// Fresh descriptors on the test's thread, which is then the dialogue's, making
// the calls above.
class Win32DescriptorsResults : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = Runtime{};
    // Never destroyed, as the program's: it holds its lock for good.
    runtime.descriptors = new Win32Descriptors(scriptedCalls);
  }
};

// What a read comes back with.
struct Outcome {
  std::size_t count;
  int error;
  bool interrupted;
};
const Outcome interruption{0, 0, true};
const Outcome endOfInput{0, 0, false};

struct ReadCase {
  std::string name;
  HANDLE handle;
  std::vector<ReadAnswer> answers;
  std::vector<std::string> calls;
  Outcome outcome;
  // The last-error code the thread holds before the read.
  DWORD lastErrorBefore = ERROR_SUCCESS;
};

class Reads : public Win32DescriptorsResults, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reads, AnAbortedConsoleReadIsGivenUpOrIssuedAgainAndNeverEndOfInput) {
  const ReadCase& expected = GetParam();
  runtime.handle = expected.handle;
  runtime.answers = expected.answers;
  runtime.lastError = expected.lastErrorBefore;
  char buffer[512];
  const IoResult got = runtime.descriptors->read(standardInput, buffer, sizeof buffer);
  EXPECT_EQ(runtime.calls, expected.calls);
  EXPECT_EQ(got.count, expected.outcome.count);
  EXPECT_EQ(got.error, expected.outcome.error);
  EXPECT_EQ(std::string(buffer, got.count), std::string("abcdefgh").substr(0, got.count));
  EXPECT_EQ(runtime.descriptors->interruptionRequested(), expected.outcome.interrupted);
  for (const Runtime::Read& again : runtime.reads) {
    EXPECT_EQ(again.descriptor, standardInput);
    EXPECT_EQ(again.buffer, buffer);
    EXPECT_EQ(again.capacity, sizeof buffer);
  }
  // A verdict that never comes holds the read up for a while, not for good.
  for (const DWORD timeout : runtime.waitTimeouts) {
    EXPECT_GT(timeout, 0U);
    EXPECT_NE(timeout, INFINITE);
  }
}

const std::vector<std::string> givenUp = {"read", "wait: set"};
const std::vector<std::string> readAgain = {"read", "wait: timed out", "read"};
const std::vector<std::string> readOnce = {"read"};
constexpr DWORD aborted = ERROR_OPERATION_ABORTED;
constexpr auto duringTheRead = Handler::interruptsDuringTheRead;
constexpr auto duringTheWait = Handler::interruptsDuringTheWait;

INSTANTIATE_TEST_SUITE_P(
    Table, Reads,
    ::testing::Values(
        // The key that aborts the read has its handler interrupt the dialogue:
        // the event is set when the wait looks, so it returns at once.
        ReadCase{"InterruptedDuringTheRead",
                 consoleInput,
                 {{0, EBADF, aborted, duringTheRead}},
                 givenUp,
                 interruption},
        ReadCase{"InterruptedDuringTheWait",
                 consoleInput,
                 {{0, EINTR, aborted, duringTheWait}},
                 givenUp,
                 interruption},
        ReadCase{"InterruptedAfterAFailure",
                 consoleInput,
                 {{-1, EINVAL, aborted, duringTheRead}},
                 givenUp,
                 interruption},
        // No handler interrupts the dialogue: the same read once more.
        ReadCase{"NotInterruptedThenALine",
                 consoleInput,
                 {{0, EBADF, aborted}, {3, EBADF, ERROR_SUCCESS}},
                 readAgain,
                 {3, 0, false}},
        ReadCase{"NotInterruptedThenEndOfInput",
                 consoleInput,
                 {{0, EBADF, aborted}, {0, EBADF, ERROR_SUCCESS}},
                 readAgain,
                 endOfInput},
        ReadCase{"NotInterruptedThenInterrupted",
                 consoleInput,
                 {{0, EPIPE, aborted}, {0, EPIPE, aborted, duringTheRead}},
                 {"read", "wait: timed out", "read", "wait: set"},
                 interruption},
        // End of input, with no error number whatever errno held before.
        ReadCase{
            "AbortedOnAnotherHandle", otherHandle, {{0, EBADF, aborted}}, readOnce, endOfInput},
        ReadCase{"AbortedOnAnotherHandleAfterEINTR",
                 otherHandle,
                 {{0, EINTR, aborted}},
                 readOnce,
                 endOfInput},
        // An interrupt key that was ignored left the abort code behind, and
        // the read that ends the input sets none.
        ReadCase{"EndedAfterAnIgnoredAbort",
                 consoleInput,
                 {{0, EBADF, std::nullopt}},
                 readOnce,
                 endOfInput,
                 aborted},
        ReadCase{"NoSystemCode", consoleInput, {{0, EPIPE, ERROR_SUCCESS}}, readOnce, endOfInput},
        ReadCase{"PipeEnded", consoleInput, {{0, ENOSPC, ERROR_BROKEN_PIPE}}, readOnce, endOfInput},
        ReadCase{"FileEnded", consoleInput, {{0, EBADF, ERROR_HANDLE_EOF}}, readOnce, endOfInput},
        // A failed read keeps its own error number, on either handle.
        ReadCase{"Failed",
                 consoleInput,
                 {{-1, EBADF, ERROR_INVALID_HANDLE}},
                 readOnce,
                 {0, EBADF, false}},
        ReadCase{"FailedOnAnotherHandleWithTheAbortCode",
                 otherHandle,
                 {{-1, EBADF, aborted}},
                 readOnce,
                 {0, EBADF, false}},
        ReadCase{"Delivered", consoleInput, {{5, EBADF, aborted}}, readOnce, {5, 0, false}}),
    testing::CaseName());

struct WriteCase {
  std::string name;
  WriteAnswer answer;
  IoResult expected;
};

class Writes : public Win32DescriptorsResults, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(Writes, ACountIsNeverAFailureAndAFailureKeepsItsErrorNumber) {
  const WriteCase& expected = GetParam();
  writeAnswer = expected.answer;
  const IoResult got = runtime.descriptors->write(standardOutput, "Hello\n", 6);
  EXPECT_EQ(runtime.calls, std::vector<std::string>{"write 1 6"});
  EXPECT_EQ(got.count, expected.expected.count);
  EXPECT_EQ(got.error, expected.expected.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Writes,
    ::testing::Values(
        // errno and the system's code still hold an earlier failure's: a count
        // without failure carries none.
        WriteCase{"AllOfIt", {6, EINVAL, ERROR_PIPE_NOT_CONNECTED}, {6, 0}},
        WriteCase{"PartOfIt", {2, EPIPE, ERROR_NO_DATA}, {2, 0}},
        WriteCase{"NoneOfIt", {0, EINVAL, ERROR_PIPE_NOT_CONNECTED}, {0, 0}},
        // A closed pipe, as Windows reports it and as Wine does.
        WriteCase{"ClosedPipe", {-1, EPIPE, ERROR_NO_DATA}, {0, EPIPE}},
        WriteCase{"ClosedPipeBrokenPipeCode", {-1, EPIPE, ERROR_BROKEN_PIPE}, {0, EPIPE}},
        WriteCase{"ClosedPipeUnderWine", {-1, EINVAL, ERROR_PIPE_NOT_CONNECTED}, {0, EPIPE}},
        // An EINVAL that is no closed pipe, such as Wine's full disk, stays one;
        // so does another error number, whatever system code is left behind.
        WriteCase{"FullDiskUnderWine", {-1, EINVAL, ERROR_DISK_FULL}, {0, EINVAL}},
        WriteCase{"InvalidArgument", {-1, EINVAL, ERROR_INVALID_PARAMETER}, {0, EINVAL}},
        WriteCase{"FullDiskAfterAClosedPipe", {-1, ENOSPC, ERROR_PIPE_NOT_CONNECTED}, {0, ENOSPC}}),
    testing::CaseName());

}  // namespace
}  // namespace xox::platform
