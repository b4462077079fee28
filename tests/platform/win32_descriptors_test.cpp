// The reader thread that every read of a pipe or console goes through on
// Windows: each read is the one asked for, in turn, in the runtime's text
// mode, and an interruption ends the wait for one that waits on input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/descriptors.h"

namespace xox::platform {
namespace {

using namespace std::chrono_literals;

// Long enough for any read that has input; a read still waiting after it is
// taken to wait for good.
constexpr auto patience = 10s;

struct ReadOutcome {
  IoResult result;
  std::string bytes;
};

// One read of up to 512 bytes by `read` on a thread of its own, or nothing if
// it is still waiting after `limit`. The thread is left to itself then.
template <typename Read>
std::optional<ReadOutcome> readWithin(std::chrono::milliseconds limit, Read read) {
  auto promise = std::make_shared<std::promise<ReadOutcome>>();
  std::future<ReadOutcome> outcome = promise->get_future();
  std::thread([promise, read] {
    std::string buffer(512, '\0');
    const IoResult result = read(buffer.data(), buffer.size());
    buffer.resize(result.count);
    promise->set_value({result, buffer});
  }).detach();
  if (outcome.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return outcome.get();
}

void writeTo(HANDLE pipe, const std::string& bytes) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

// A pipe whose reading end is a runtime descriptor in text mode, read through
// a reader thread of its own. Neither is ever released: a read left behind by
// an interruption keeps the thread, and with it both, in use.
struct PipeThroughReader {
  HANDLE writingEnd = nullptr;
  HANDLE readingEnd = nullptr;
  int descriptor = -1;
  BackgroundReader* reader = new BackgroundReader;

  PipeThroughReader() {
    EXPECT_TRUE(CreatePipe(&readingEnd, &writingEnd, nullptr, 0));
    descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(readingEnd), _O_RDONLY | _O_TEXT);
    EXPECT_GE(descriptor, 0);
    EXPECT_TRUE(reader->start(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
  }

  void write(const std::string& bytes) const { writeTo(writingEnd, bytes); }

  DWORD bytesWaiting() const {
    DWORD available = 0;
    EXPECT_TRUE(PeekNamedPipe(readingEnd, nullptr, 0, nullptr, &available, nullptr));
    return available;
  }

  std::optional<ReadOutcome> read(std::chrono::milliseconds limit = patience) const {
    return readWithin(limit, [reader = reader, descriptor = descriptor](char* buffer,
                                                                        std::size_t capacity) {
      return reader->read(descriptor, buffer, capacity);
    });
  }
};

TEST(BackgroundReader, HandsOutEachReadInTurnAsTheRuntimeDeliversIt) {
  const PipeThroughReader pipe;
  pipe.write("one\r\n");
  auto got = pipe.read();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, "one\n");  // text mode: 13 10 arrives as 10
  EXPECT_EQ(got->result.error, 0);

  // Nothing is read until the next read is asked for.
  pipe.write("two\n");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(pipe.bytesWaiting(), 4U);
  got = pipe.read();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, "two\n");

  // A read that waits long enough for both threads to go to sleep is still
  // answered when input comes.
  std::future<std::optional<ReadOutcome>> later =
      std::async(std::launch::async, [&pipe] { return pipe.read(); });
  std::this_thread::sleep_for(200ms);
  pipe.write("three\n");
  got = later.get();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, "three\n");

  CloseHandle(pipe.writingEnd);
  got = pipe.read();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->result.count, 0U);
  EXPECT_EQ(got->result.error, 0);
}

TEST(BackgroundReader, AnInterruptionEndsAReadWaitingOnAnEmptyPipeAndEveryLaterOne) {
  const PipeThroughReader pipe;
  pipe.write("ready\n");
  ASSERT_TRUE(pipe.read().has_value());

  std::future<ReadOutcome> waiting = std::async(std::launch::async, [&pipe] {
    return pipe.read().value_or(ReadOutcome{{99, 99}, "still waiting"});
  });
  // The read is waiting on the empty pipe.
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  pipe.reader->interrupt();
  const ReadOutcome cutShort = waiting.get();
  EXPECT_EQ(cutShort.result.count, 0U);
  EXPECT_EQ(cutShort.result.error, 0);

  // The read left behind still has the pipe; a new one comes back at once.
  pipe.write("late\n");
  const auto later = pipe.read(2s);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->result.count, 0U);
}

TEST(BackgroundReader, AfterAnInterruptionNoReadStarts) {
  const PipeThroughReader pipe;
  pipe.reader->interrupt();
  const auto got = pipe.read(2s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->result.count, 0U);
  EXPECT_EQ(got->result.error, 0);
  // Input that arrives later is left to whoever reads the pipe next.
  pipe.write("untouched\n");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(pipe.bytesWaiting(), 10U);
}

// What the pipe holds, and whether a 512-byte read of it through the text mode
// comes back at once. The read takes at most 512 bytes, and a 13 at the end of
// what it takes makes the runtime read one byte more.
const std::vector<std::pair<std::string, bool>> pipeContents = {
    {"", false},
    {"abc\n", true},
    {"ab\r", false},
    {"\r", false},
    {"ab\rc", true},
    {"ab\r\n", true},
    {std::string(511, 'a') + "\r", false},
    {std::string(511, 'a') + "\rb", true},
    {std::string(512, 'a') + "\r", true},
};

TEST(PipeReadReturnsAtOnce, OnlyWhenThePipeHoldsWhatTheReadTakes) {
  for (const auto& [held, atOnce] : pipeContents) {
    SCOPED_TRACE(testing::PrintToString(held.substr(held.size() > 8 ? held.size() - 8 : 0)));
    HANDLE readingEnd = nullptr;
    HANDLE writingEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readingEnd, &writingEnd, nullptr, 0));
    writeTo(writingEnd, held);
    std::string scratch(512, '\0');
    EXPECT_EQ(pipeReadReturnsAtOnce(readingEnd, scratch.data(), scratch.size()), atOnce);
    CloseHandle(readingEnd);
    CloseHandle(writingEnd);
  }
}

// Standard input replaced by a pipe for one test, for the descriptors the
// program reads it through.
class PipeOnStandardInput : public testing::Test {
 protected:
  void SetUp() override {
    HANDLE readingEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readingEnd, &writingEnd_, nullptr, 0));
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(readingEnd), _O_RDONLY | _O_TEXT);
    ASSERT_GE(descriptor, 0);
    savedInput_ = _dup(standardInput);
    ASSERT_EQ(_dup2(descriptor, standardInput), 0);
    _close(descriptor);
  }

  void TearDown() override {
    // A read left waiting by an interruption gets its input and ends, so
    // that standard input can be put back.
    writeTo(writingEnd_, "\n");
    CloseHandle(writingEnd_);
    _dup2(savedInput_, standardInput);
    _close(savedInput_);
  }

  std::optional<ReadOutcome> read(std::chrono::milliseconds limit = patience) {
    return readWithin(limit, [descriptors = descriptors_](char* buffer, std::size_t capacity) {
      return descriptors->read(standardInput, buffer, capacity);
    });
  }

  HANDLE writingEnd_ = nullptr;
  int savedInput_ = -1;
  // Never released: its reader thread may outlive the test.
  Win32Descriptors* descriptors_ = new Win32Descriptors;
};

TEST_F(PipeOnStandardInput, AReadOfWhatThePipeHoldsComesBackWithIt) {
  writeTo(writingEnd_, "one\r\ntwo");
  const auto got = read();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, "one\ntwo");
}

// A read that would wait, on an empty pipe or for the byte after a final 13,
// waits where an interruption reaches it.
class PipeOnStandardInputWaits : public PipeOnStandardInput,
                                 public testing::WithParamInterface<std::string> {};

TEST_P(PipeOnStandardInputWaits, AndAnInterruptionCutsTheReadShort) {
  writeTo(writingEnd_, GetParam());
  std::future<ReadOutcome> waiting = std::async(std::launch::async, [this] {
    return read().value_or(ReadOutcome{{99, 99}, "still waiting"});
  });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  descriptors_->requestInterruption();
  const ReadOutcome cutShort = waiting.get();
  EXPECT_EQ(cutShort.result.count, 0U);
  EXPECT_EQ(cutShort.result.error, 0);
}

INSTANTIATE_TEST_SUITE_P(EmptyOrEndingIn13, PipeOnStandardInputWaits,
                         testing::Values(std::string(), std::string("ab\r")));

}  // namespace
}  // namespace xox::platform
