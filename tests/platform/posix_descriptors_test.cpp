#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dialogue/stream_error.h"
#include "dialogue/streams.h"

namespace xox::platform {
namespace {

// A pipe behind each standard descriptor: the test plays the other ends.
class TextMode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(in_), 0);
    ASSERT_EQ(::pipe(out_), 0);
    descriptors_.emplace(std::array<int, 3>{in_[0], out_[1], out_[1]});
  }
  void TearDown() override {
    for (int fd : {in_[0], in_[1], out_[0], out_[1]}) ::close(fd);
  }

  void feed(const std::string& bytes) {
    ASSERT_EQ(::write(in_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // One read through the backend.
  std::string readOnce() {
    char buffer[512];
    const IoResult result = descriptors_->read(0, buffer, sizeof buffer);
    EXPECT_FALSE(result.failed());
    return std::string(buffer, result.count);
  }
  std::string drainOutput() {
    char buffer[4096];
    const ssize_t got = ::read(out_[0], buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::optional<PosixDescriptors> descriptors_;
};

// Nothing below converts on the way out: a line end is handed over as the
// 13 10 it leaves as, and every byte written leaves as it is.
TEST_F(TextMode, WritesSendTheirBytesAsTheyAreAndTakeALineEndAs13_10) {
  EXPECT_EQ(descriptors_->lineEnd(), "\r\n");
  const std::string text = std::string("one\r\ntwo\n\r\x1a") + '\0';
  const IoResult result = descriptors_->write(1, text.data(), text.size());
  EXPECT_EQ(result.count, text.size());
  EXPECT_EQ(drainOutput(), text);
}

TEST_F(TextMode, IncomingPairsBecomeLineFeedsAndLoneCarriageReturnsStay) {
  feed("a\r\nb\rc\r\r\n");
  EXPECT_EQ(readOnce(), "a\nb\rc\r\n");
}

TEST_F(TextMode, APairSplitAcrossReadsIsStillOneLineFeed) {
  feed("ab\r");
  EXPECT_EQ(readOnce(), "ab") << "the 13 waits for what follows it";
  feed("\ncd\r");
  EXPECT_EQ(readOnce(), "\ncd");
  feed("x");
  EXPECT_EQ(readOnce(), "\rx") << "not followed by 10: an ordinary character";
}

TEST_F(TextMode, ACarriageReturnEndingTheInputStaysInTheLastLine) {
  feed("end\r");
  EXPECT_EQ(readOnce(), "end");
  ::close(in_[1]);
  in_[1] = -1;
  EXPECT_EQ(readOnce(), "\r");
  EXPECT_EQ(readOnce(), "") << "then end of input";
}

TEST_F(TextMode, AHeldCarriageReturnLeavesRoomInTheNextRead) {
  feed(std::string(511, 'a') + "\r");
  EXPECT_EQ(readOnce().size(), 511u);
  feed(std::string(600, 'b'));
  const std::string next = readOnce();
  EXPECT_EQ(next.size(), 512u);
  EXPECT_EQ(next, "\r" + std::string(511, 'b'));
}

// Each read of a packet socket brings one packet, as each read of a terminal
// brings one line: a read can bring a 13 and nothing else, with more to come.
// That 13 is held for what follows it; the read goes on for it and never
// hands out 0 bytes, which would be taken for the end of the input.
TEST(TextModeReads, ALoneCarriageReturnIsHeldForTheNextReadNotTakenForTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> packets;
    bool endsAfter;
    std::string firstRead;
  };
  const std::vector<Case> cases = {
      {"then a line feed", {"\r", "\nab"}, false, "\nab"},
      {"then another byte", {"\r", "x"}, false, "\rx"},
      {"then the end of input", {"\r"}, true, "\r"},
      {"twice: the first is an ordinary byte", {"\r", "\r", "\n"}, false, "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    for (const std::string& packet : c.packets) {
      ASSERT_EQ(::write(ends[1], packet.data(), packet.size()),
                static_cast<ssize_t>(packet.size()));
    }
    if (c.endsAfter) ::shutdown(ends[1], SHUT_WR);
    PosixDescriptors descriptors({ends[0], ends[0], ends[0]});
    char buffer[512];
    const IoResult result = descriptors.read(0, buffer, sizeof buffer);
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(std::string(buffer, result.count), c.firstRead);
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

std::string contentsOf(std::FILE* file) {
  std::string contents;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) contents += static_cast<char>(c);
  return contents;
}

// Standard output into a file with a size limit at every offset of what the
// lines leave as: the write that meets the limit stops short there, the next
// fails with EFBIG, and the failure is reported. Once the limit is lifted,
// the flush sends what is still held: no byte is lost and none is sent twice,
// also when the limit falls between the 13 and the 10 of a line end.
TEST(StandardOutputIntoAFile, ALimitAnywhereLosesNothingAndDoublesNothing) {
  const std::vector<std::string> lines = {"ab", "", "cd", "e"};
  const std::string leaves = "ab\r\n\r\ncd\r\ne\r\n";
  if (streamBufferSize < 3) GTEST_SKIP() << "each line must leave at its terminator";
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  for (std::size_t limit = 0; limit < leaves.size(); ++limit) {
    SCOPED_TRACE(::testing::Message() << "limit " << limit);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    PosixDescriptors descriptors({0, ::fileno(file), 2});
    OutputStream output(descriptors, standardOutput, "<stdout>", BufferMode::line);
    rlimit limited = original;
    limited.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::size_t written = 0;
    std::optional<StreamError> failure;
    try {
      for (; written < lines.size(); ++written) output.putLine(lines[written]);
    } catch (const StreamError& error) {
      failure = error;
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &original), 0);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), "<stdout>: hPutChar: permission denied (" +
                                      std::string(std::strerror(EFBIG)) + ")");
    EXPECT_EQ(contentsOf(file), leaves.substr(0, limit));
    output.flush();
    for (++written; written < lines.size(); ++written) output.putLine(lines[written]);
    EXPECT_EQ(contentsOf(file), leaves);
    std::fclose(file);
  }
  ::signal(SIGXFSZ, previousHandler);
}

// The interruption arrives after the streams' last look at it and before the
// read starts, on an input that would keep it waiting for ever: the read must
// come back at once all the same.
TEST_F(TextMode, AReadAboutToStartWhenTheInterruptionArrivesReturnsAtOnce) {
  descriptors_->requestInterruption();
  char buffer[512];
  const IoResult result = descriptors_->read(0, buffer, sizeof buffer);
  EXPECT_EQ(result.count, 0u);
  EXPECT_FALSE(result.failed());
  EXPECT_TRUE(descriptors_->interruptionRequested());
}

TEST(CharacterDevices, AreAnyCharacterDeviceButNotPipesOrFiles) {
  const int null = ::open("/dev/null", O_RDWR);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  PosixDescriptors descriptors({null, ends[1], ::fileno(file)});
  EXPECT_TRUE(descriptors.isCharacterDevice(0));
  EXPECT_FALSE(descriptors.isCharacterDevice(1));
  EXPECT_FALSE(descriptors.isCharacterDevice(2));
  ::close(null);
  EXPECT_FALSE(descriptors.isCharacterDevice(0)) << "a closed descriptor is no device";
  ::close(ends[0]);
  ::close(ends[1]);
  std::fclose(file);
}

}  // namespace
}  // namespace xox::platform
