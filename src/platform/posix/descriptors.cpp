#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace xox::platform {

namespace {

// Turns every 13 10 into 10 in place; returns the new length.
std::size_t collapseLineEnds(char* bytes, std::size_t length) {
  char* end = bytes + length;
  char* carriageReturn = static_cast<char*>(std::memchr(bytes, '\r', length));
  if (carriageReturn == nullptr) return length;
  char* to = carriageReturn;
  for (const char* from = carriageReturn; from < end; ++from) {
    if (*from == '\r' && from + 1 < end && from[1] == '\n') continue;
    *to++ = *from;
  }
  return static_cast<std::size_t>(to - bytes);
}

// The most converted bytes one write sends; any source of half as many
// bytes fits, since a source byte becomes at most two.
constexpr std::size_t convertedCapacity = 4096;

// A few bytes copied and looked into together, a chunk at a time: text has
// a line feed every few dozen bytes, so a call to memchr and one to memcpy
// for each run between them cost more than the bytes they look at. Each
// returns the offset of the first line feed among the chunk's bytes, or the
// chunk's size when there is none.
#if defined(__SSE2__)
// Two 16-byte registers, looked into with one test for both.
constexpr std::size_t chunkSize = 32;

std::size_t copyChunk(const char* from, char* to) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), high);
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  const __m128i lowMarks = _mm_cmpeq_epi8(low, lineFeeds);
  const __m128i highMarks = _mm_cmpeq_epi8(high, lineFeeds);
  if (_mm_movemask_epi8(_mm_or_si128(lowMarks, highMarks)) == 0) return chunkSize;
  const auto marks = static_cast<std::uint32_t>(_mm_movemask_epi8(lowMarks)) |
                     static_cast<std::uint32_t>(_mm_movemask_epi8(highMarks)) << 16;
  return static_cast<std::size_t>(std::countr_zero(marks));
}
#else
// Elsewhere byte by byte: the chunk is a single byte.
constexpr std::size_t chunkSize = 1;

std::size_t copyChunk(const char* from, char* to) {
  *to = *from;
  return *from == '\n' ? 0 : 1;
}
#endif

// Writes `bytes` to `converted` with every 10 as 13 10, except a first 10
// whose 13 has already gone out; returns the new length. One pass, a chunk
// at a time: each chunk is stored whole, and where it holds a line feed the
// output goes on from that line feed, so the bytes after it are stored again.
std::size_t expandLineEnds(const char* bytes, std::size_t length, bool firstCarriageReturnSent,
                           char* converted) {
  const char* from = bytes;
  const char* const end = bytes + length;
  char* to = converted;
  if (firstCarriageReturnSent) {
    *to++ = *from++;
  }
  // A chunk stored at `to` stays within the converted length, which is at
  // least what is already converted plus one byte per source byte left.
  while (static_cast<std::size_t>(end - from) >= chunkSize) {
    const std::size_t run = copyChunk(from, to);
    to += run;
    from += run;
    if (run < chunkSize) {
      *to++ = '\r';
      *to++ = '\n';
      ++from;
    }
  }
  for (; from < end; ++from) {
    if (*from == '\n') *to++ = '\r';
    *to++ = *from;
  }
  return static_cast<std::size_t>(to - converted);
}

// How far `sent` converted bytes reach in the source: the source bytes whose
// converted form went out whole, and whether the next one is a line feed
// whose 13 went out without its 10.
struct SourceProgress {
  std::size_t wholeBytes = 0;
  bool carriageReturnAlone = false;
};

SourceProgress progressOf(const char* bytes, std::size_t length, bool firstCarriageReturnSent,
                          std::size_t sent) {
  SourceProgress progress;
  std::size_t remaining = sent;
  for (std::size_t source = 0; source < length; ++source) {
    const bool lineFeed = bytes[source] == '\n';
    const std::size_t width = lineFeed && !(source == 0 && firstCarriageReturnSent) ? 2 : 1;
    if (remaining < width) {
      progress.carriageReturnAlone = lineFeed && width - remaining == 1;
      return progress;
    }
    remaining -= width;
    progress.wholeBytes = source + 1;
  }
  return progress;
}

// Where a standard descriptor's entries stand in the per-descriptor arrays.
std::size_t slot(int descriptor) { return static_cast<std::size_t>(descriptor); }


}  // namespace

PosixDescriptors::PosixDescriptors(std::array<int, 3> realDescriptors)
    : realDescriptors_(realDescriptors) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    ::close(ends[1]);
    // Kept clear of the standard descriptors: with standard input closed, the
    // pipe would otherwise become standard input and be read as its end.
    endedInput_ = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 3);
    ::close(ends[0]);
  }
}

PosixDescriptors::~PosixDescriptors() {
  if (endedInput_ >= 0) ::close(endedInput_);
}

IoResult PosixDescriptors::read(int descriptor, char* buffer, std::size_t capacity) {
  const int real = realDescriptors_.at(slot(descriptor));
  bool& held = carriageReturnHeld_.at(slot(descriptor));
  if (capacity < 2) return {0, EINVAL};
  for (;;) {
    // The held 13 goes first; the read asks for one byte less to leave it room.
    std::size_t start = 0;
    if (held) {
      buffer[0] = '\r';
      start = 1;
    }
    const ssize_t got = ::read(real, buffer + start, capacity - start);
    if (got < 0) return {0, errno};
    if (got == 0) {
      // A 13 that is the last byte of the input stays an ordinary character.
      const std::size_t count = held ? 1 : 0;
      held = false;
      return {count, 0};
    }
    held = false;
    std::size_t length = collapseLineEnds(buffer, start + static_cast<std::size_t>(got));
    if (buffer[length - 1] == '\r') {
      held = true;
      --length;
    }
    if (length > 0) return {length, 0};
    // Only a 13 arrived: there is nothing to hand out yet, so read on.
  }
}

IoResult PosixDescriptors::write(int descriptor, const char* bytes, std::size_t size) {
  const int real = realDescriptors_.at(slot(descriptor));
  bool& owed = lineFeedOwed_.at(slot(descriptor));
  const bool firstCarriageReturnSent = owed && size > 0 && bytes[0] == '\n';
  const std::size_t taken = std::min(size, convertedCapacity / 2);
  // Converted always: on text, looking for a line feed first costs about
  // as much as the copy it could save.
  char out[convertedCapacity];
  const std::size_t length = expandLineEnds(bytes, taken, firstCarriageReturnSent, out);
  // Whether a lone 13 is out is kept up to date after every call, so a
  // failure leaves it right.
  owed = firstCarriageReturnSent;
  std::size_t sent = 0;
  for (;;) {
    const ssize_t written = ::write(real, out + sent, length - sent);
    if (written < 0) return {0, errno};
    sent += static_cast<std::size_t>(written);
    if (sent == length) {
      owed = false;
      return {taken, 0};
    }
    // A short write. Only whole source bytes can be counted, since the
    // caller resends what was not counted; a pair cut after its 13 is
    // remembered, so that the resent line feed brings only the 10.
    const SourceProgress progress = progressOf(bytes, taken, firstCarriageReturnSent, sent);
    owed = progress.carriageReturnAlone;
    // Nothing whole yet but a lone 13: counting nothing would look like no
    // progress at all, so the 10 is sent now.
    if (progress.wholeBytes > 0 || !progress.carriageReturnAlone || written == 0) {
      return {progress.wholeBytes, 0};
    }
  }
}

bool PosixDescriptors::isCharacterDevice(int descriptor) {
  // As the Windows runtime sees it: any character device, the null device
  // included, not only a terminal.
  struct stat status {};
  return ::fstat(realDescriptors_.at(slot(descriptor)), &status) == 0 && S_ISCHR(status.st_mode);
}

void PosixDescriptors::requestInterruption() {
  interruption_.store(true);
  if (endedInput_ >= 0) ::dup2(endedInput_, realDescriptors_[slot(standardInput)]);
}

bool PosixDescriptors::interruptionRequested() { return interruption_.load(); }

Descriptors& systemDescriptors() {
  static PosixDescriptors descriptors = [] {
    // A write to a pipe nobody reads, or past a file size limit, must fail
    // with EPIPE or EFBIG and be reported, as it is on Windows, instead of
    // killing the process silently. Set before the descriptors exist, so
    // that no write can come first.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    return PosixDescriptors();
  }();
  return descriptors;
}

}  // namespace xox::platform
