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

#include "platform/win32/win32_descriptors.h"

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

  void write(const std::string& bytes) const {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writingEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                          nullptr));
    ASSERT_EQ(written, bytes.size());
  }

  DWORD bytesWaiting() const {
    DWORD available = 0;
    EXPECT_TRUE(PeekNamedPipe(readingEnd, nullptr, 0, nullptr, &available, nullptr));
    return available;
  }

  // One read of up to 512 bytes on its own thread, or nothing if it is still
  // waiting after `limit`.
  std::optional<ReadOutcome> read(std::chrono::milliseconds limit = patience) const {
    auto promise = std::make_shared<std::promise<ReadOutcome>>();
    std::future<ReadOutcome> outcome = promise->get_future();
    std::thread([promise, reader = reader, descriptor = descriptor] {
      std::string buffer(512, '\0');
      const IoResult result = reader->read(descriptor, buffer.data(), buffer.size());
      buffer.resize(result.count);
      promise->set_value({result, buffer});
    }).detach();
    if (outcome.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return outcome.get();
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

}  // namespace
}  // namespace xox::platform
