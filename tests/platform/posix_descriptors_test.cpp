#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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

TEST_F(TextMode, LineFeedsLeaveAsCarriageReturnLineFeedInOneWrite) {
  const std::string text = "one\ntwo\n\n";
  const IoResult result = descriptors_->write(1, text.data(), text.size());
  EXPECT_EQ(result.count, text.size()) << "counted before conversion";
  EXPECT_EQ(drainOutput(), "one\r\ntwo\r\n\r\n");
}

// One or two line feeds at every pair of offsets in texts of up to 72 bytes
// (the conversion looks at 32 at a time), among bytes one bit away from a
// line feed: each leaves as 13 10, and nothing else changes.
TEST_F(TextMode, EveryLineFeedLeavesAsAPairWhereverItStands) {
  const std::string neighbours("\x0b\x08\x8a\x0e\x02\x1a\x2a\x4a\x00\r", 10);
  for (std::size_t length = 1; length <= 72; ++length) {
    for (std::size_t first = 0; first < length; ++first) {
      for (std::size_t second = first; second < length; ++second) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += neighbours[(i + length) % neighbours.size()];
        text[first] = '\n';
        text[second] = '\n';
        std::string converted;
        for (char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const IoResult result = descriptors_->write(1, text.data(), text.size());
        ASSERT_EQ(result.count, text.size());
        ASSERT_EQ(drainOutput(), converted) << "line feeds at " << first << " and " << second
                                            << " of " << length;
      }
    }
  }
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

// Writes all of `text` through the backend as the streams do: whatever was
// not counted is offered again, and a write that counts nothing is a failure,
// since offering the same bytes again could go on for ever. Returns the first
// error, or 0.
int writeThrough(PosixDescriptors& descriptors, std::string_view& text) {
  while (!text.empty()) {
    const IoResult result = descriptors.write(1, text.data(), text.size());
    if (result.failed()) return result.error;
    if (result.count == 0) return ENOSPC;
    text.remove_prefix(result.count);
  }
  return 0;
}

std::string contentsOf(std::FILE* file) {
  std::string contents;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) contents += static_cast<char>(c);
  return contents;
}

// A file size limit placed at every offset of the converted text: each write
// stops short there, then fails with EFBIG. Once the limit is lifted, the
// rest goes out: no byte may be lost, none sent twice, and the error must be
// the real one. A text that begins with a line feed, cut after its 13, has
// nothing whole to count at first.
TEST(TextModeWrites, ShortWritesAtEveryOffsetLoseNothingAndDoubleNothing) {
  struct Case {
    std::string text;
    std::string converted;
  };
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  for (const auto& [text, converted] : {Case{"ab\n\ncd\ne\n", "ab\r\n\r\ncd\r\ne\r\n"},
                                        Case{"\nab\n\n", "\r\nab\r\n\r\n"}}) {
    for (std::size_t limit = 0; limit < converted.size(); ++limit) {
      SCOPED_TRACE(::testing::Message()
                   << "limit " << limit << " in " << ::testing::PrintToString(text));
      std::FILE* file = std::tmpfile();
      ASSERT_NE(file, nullptr);
      PosixDescriptors descriptors({0, ::fileno(file), 2});
      rlimit limited = original;
      limited.rlim_cur = limit;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
      std::string_view rest = text;
      const int error = writeThrough(descriptors, rest);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &original), 0);
      EXPECT_EQ(error, EFBIG);
      EXPECT_EQ(contentsOf(file), converted.substr(0, limit));
      EXPECT_EQ(writeThrough(descriptors, rest), 0);
      EXPECT_EQ(contentsOf(file), converted);
      std::fclose(file);
    }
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
