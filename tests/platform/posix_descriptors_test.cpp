#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dialogue/sizes.h"
#include "dialogue/stream_error.h"
#include "dialogue/streams.h"
#include "edge_offsets.h"
#include "param_name.h"
#include "platform/posix/descriptors.h"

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

// ---- Reads in text mode ----

// The least capacity a read takes (platform.h): room for a held 13 and the
// byte after it.
constexpr std::size_t leastCapacity = 2;
// A byte that no case's input holds: a buffer filled with it shows any byte
// handed out that no read brought.
constexpr char unused = '~';
// The bytes a read's buffer is filled with before each call, in turn: the
// unused byte, and the two the text mode looks for, so that a read that looks
// past what it brought finds there the byte that changes what it hands out.
constexpr std::array<char, 3> fills = {unused, '\r', '\n'};
// How long the test waits for the reads to take what it wrote.
constexpr auto waitLimit = std::chrono::seconds(10);

// The whole input with every 13 10 turned into 10, as the table states it.
std::string collapsed(std::string text) {
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; ++at) {
    text.erase(at, 1);
  }
  return text;
}

// What the reads of `input` hand out, one string a call, when the input is
// written `writeSize` bytes at a time, each write once the reads have taken
// the one before, and read `capacity` bytes a call: a call's read takes what
// the write holds up to the call's room, one byte less with a held 13; all
// that has arrived is handed out with its 13 10s as 10s, but a 13 that ends
// it waits for the next byte, and a call whose read brought only that 13 reads
// on; at the end of the input the waiting 13 comes out, and then nothing.
std::vector<std::string> expectedReads(const std::string& input, std::size_t writeSize,
                                       std::size_t capacity) {
  std::vector<std::string> reads;
  std::size_t handedOut = 0;
  for (std::size_t arrived = 0; arrived < input.size();) {
    const std::size_t writeEnd = std::min(input.size(), (arrived / writeSize + 1) * writeSize);
    const bool held = arrived > 0 && input[arrived - 1] == '\r';
    arrived = std::min(writeEnd, arrived + capacity - (held ? 1 : 0));
    std::string now = collapsed(input.substr(0, arrived));
    if (now.back() == '\r') now.pop_back();
    if (now.size() > handedOut) {
      reads.push_back(now.substr(handedOut));
      handedOut = now.size();
    }
  }
  const std::string all = collapsed(input);
  if (all.size() > handedOut) reads.push_back(all.substr(handedOut));
  reads.emplace_back();
  return reads;
}

// What the reads handed out, one string a call, up to and with the first that
// handed out nothing.
struct Reads {
  std::vector<std::string> handedOut;
  std::vector<int> errors;  // any call's error number, and the reads end there
  bool countedBeyondCapacity = false;
};

// A buffer of `capacity` bytes that ends where a page the process may not
// touch begins, so that reading or writing a byte past it faults.
class BufferBeforeAGuardPage {
 public:
  explicit BufferBeforeAGuardPage(std::size_t capacity)
      : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))),
        size_((capacity + page_ - 1) / page_ * page_ + page_) {
    void* pages =
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED ||
        ::mprotect(static_cast<char*>(pages) + size_ - page_, page_, PROT_NONE) != 0) {
      std::perror("guard page");
      std::abort();
    }
    pages_ = static_cast<char*>(pages);
    data_ = pages_ + size_ - page_ - capacity;
  }
  ~BufferBeforeAGuardPage() { ::munmap(pages_, size_); }
  BufferBeforeAGuardPage(const BufferBeforeAGuardPage&) = delete;
  BufferBeforeAGuardPage& operator=(const BufferBeforeAGuardPage&) = delete;

  char* data() { return data_; }

 private:
  std::size_t page_;
  std::size_t size_;
  char* pages_ = nullptr;
  char* data_ = nullptr;
};

// Waits until `ready` holds; false at the limit.
template <typename Ready>
bool waitUntil(Ready ready) {
  const auto limit = std::chrono::steady_clock::now() + waitLimit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// Writes `input` into a pipe `writeSize` bytes at a time, each write once the
// reads have taken all of the one before (so that no read brings bytes of two
// writes), then closes it; meanwhile reads it through the text mode,
// `capacity` bytes a call, into a buffer that ends at a guard page and is
// filled with `fill` before each call.
Reads readThroughAPipe(const std::string& input, std::size_t writeSize, std::size_t capacity,
                       char fill) {
  int ends[2];
  if (::pipe(ends) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  PosixDescriptors descriptors({ends[0], -1, -1});
  Reads reads;
  std::atomic<bool> readsEnded{false};
  std::thread reader([&] {
    BufferBeforeAGuardPage buffer(capacity);
    // A call hands out at least a byte until the input ends: more calls than
    // that can only be a fault.
    for (std::size_t call = 0; call <= input.size() + 1; ++call) {
      std::memset(buffer.data(), fill, capacity);
      const IoResult result = descriptors.read(standardInput, buffer.data(), capacity);
      if (result.failed()) {
        reads.errors.push_back(result.error);
        break;
      }
      if (result.count > capacity) {
        reads.countedBeyondCapacity = true;
        break;
      }
      reads.handedOut.emplace_back(buffer.data(), result.count);
      if (result.count == 0) break;
    }
    readsEnded = true;
  });
  const auto taken = [&] {
    int waiting = 0;
    return readsEnded || (::ioctl(ends[0], FIONREAD, &waiting) == 0 && waiting == 0);
  };
  for (std::size_t at = 0; at < input.size() && !readsEnded; at += writeSize) {
    const std::size_t size = std::min(writeSize, input.size() - at);
    if (::write(ends[1], input.data() + at, size) != static_cast<ssize_t>(size)) {
      ADD_FAILURE() << "write: " << std::strerror(errno);
      break;
    }
    if (!waitUntil(taken)) {
      ADD_FAILURE() << "the reads took nothing more for " << waitLimit.count() << " s";
      break;
    }
  }
  ::close(ends[1]);
  if (!waitUntil([&] { return readsEnded.load(); })) {
    // The reader cannot be stopped, and returning would leave it at this
    // frame's variables.
    std::fprintf(stderr, "the reads went on past the end of the input\n");
    std::abort();
  }
  reader.join();
  ::close(ends[0]);
  return reads;
}

struct TextModeCase {
  const char* name;
  std::string input;
  std::string handedOut;  // the whole input as line input receives it
};

void PrintTo(const TextModeCase& c, std::ostream* out) { *out << c.name; }

// Each case is swept over where the reads end: it follows some bytes that are
// neither 13 nor 10 and, in turn, ends the input or comes before a capacity's
// worth more. The input is written a byte at a time, two, about a capacity
// and all at once, with the case placed so that the first read ends at each
// of its bytes; a 13 that a read holds thus meets, in turn, a next read that
// brings one byte and one that the pipe could fill past its room. All of it
// at capacities from the least to the streams' own, as far as a pipe holds.
class TextModeReads : public ::testing::TestWithParam<TextModeCase> {};

// The streams' own capacity, or the most at which a case's input, all at
// once, still fits a pipe whole, so that no write waits for a read to make
// room and each read brings what the writes say.
std::size_t mostCapacity() {
  int ends[2];
  if (::pipe(ends) != 0) return streamBufferSize;
  const int pipeSize = ::fcntl(ends[0], F_GETPIPE_SZ);
  ::close(ends[0]);
  ::close(ends[1]);
  if (pipeSize <= 0) return streamBufferSize;
  return std::min(streamBufferSize, static_cast<std::size_t>(pipeSize) / 4);
}

TEST_P(TextModeReads, HandOutWhatArrivedWithEach13_10AsALineFeedWhereverTheReadsEnd) {
  const TextModeCase& c = GetParam();
  ASSERT_EQ(c.input.find(unused), std::string::npos);
  ASSERT_EQ(collapsed(c.input), c.handedOut) << "the table and the rule the sweep expects";
  constexpr std::size_t allAtOnce = std::numeric_limits<std::size_t>::max();
  for (const std::size_t capacity :
       testing::aroundEdges({leastCapacity, mostCapacity()}, 1, leastCapacity, mostCapacity())) {
    std::vector<std::size_t> writeSizes = testing::aroundEdges({1, capacity}, 1, 1, capacity + 1);
    writeSizes.push_back(allAtOnce);
    for (const std::size_t after : {std::size_t{0}, capacity}) {
      for (const std::size_t writeSize : writeSizes) {
        const std::size_t firstReadEnd = std::min(writeSize, capacity);
        for (const std::size_t before :
             testing::aroundEdges({0, firstReadEnd}, c.input.size(), 0, firstReadEnd)) {
          const std::string input = std::string(before, 'x') + c.input + std::string(after, 'y');
          for (const char fill : fills) {
            SCOPED_TRACE(::testing::Message()
                         << "capacity " << capacity << ", " << before << " bytes before, " << after
                         << " after, writes of " << std::min(writeSize, input.size())
                         << ", the buffer filled with " << static_cast<int>(fill));
            const Reads reads = readThroughAPipe(input, writeSize, capacity, fill);
            EXPECT_EQ(reads.errors, std::vector<int>());
            EXPECT_FALSE(reads.countedBeyondCapacity);
            EXPECT_EQ(reads.handedOut, expectedReads(input, writeSize, capacity));
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TextModeReads,
                         ::testing::ValuesIn(std::vector<TextModeCase>{
                             {"NoCarriageReturn", "ab\ncd\n", "ab\ncd\n"},
                             {"APair", "a\r\nb", "a\nb"},
                             {"APairFirst", "\r\nab", "\nab"},
                             {"PairsBackToBack", "\r\n\r\n", "\n\n"},
                             {"APairThenALineFeed", "\r\n\n", "\n\n"},
                             {"ACarriageReturnThenAnotherByte", "a\rb", "a\rb"},
                             {"ACarriageReturnFirst", "\rab\n", "\rab\n"},
                             {"ACarriageReturnEndingTheInput", "a\r", "a\r"},
                             {"ACarriageReturnAlone", "\r", "\r"},
                             {"TwoCarriageReturnsEndingTheInput", "ab\r\r", "ab\r\r"},
                             {"TwoCarriageReturnsThenALineFeed", "\r\r\n", "\r\n"},
                             {"ThreeCarriageReturnsThenALineFeed", "\r\r\r\n", "\r\r\n"},
                             {"ALineFeedThenACarriageReturn", "a\n\rb\n", "a\n\rb\n"},
                             {"ABareLineFeedBeforeAPair", "\ra\nb\r\n", "\ra\nb\n"},
                             {"Mixed", "a\r\nb\rc\r\r\n", "a\nb\rc\r\n"},
                             {"Nothing", "", ""},
                         }),
                         testing::CaseName());

// A capacity without room for a held 13 and a byte after it is refused before
// anything is read.
TEST(TextModeReadCapacity, BelowTheLeastIsRefusedBeforeAnythingIsRead) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "\r\n", 2), 2);
  PosixDescriptors descriptors({ends[0], -1, -1});
  for (std::size_t capacity = 0; capacity < leastCapacity; ++capacity) {
    std::array<char, leastCapacity> buffer{};
    const IoResult result = descriptors.read(standardInput, buffer.data(), capacity);
    EXPECT_EQ(result.error, EINVAL) << "capacity " << capacity;
    EXPECT_EQ(result.count, 0u);
  }
  int waiting = 0;
  ASSERT_EQ(::ioctl(ends[0], FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 2);
  ::close(ends[0]);
  ::close(ends[1]);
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
    EXPECT_EQ(failure->message(),
              "<stdout>: hPutChar: permission denied (" + std::string(std::strerror(EFBIG)) + ")");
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
