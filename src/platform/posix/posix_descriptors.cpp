#include "platform/posix/posix_descriptors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Writes `bytes` to `converted` with every 10 as 13 10; returns the new
// length. Copies the runs between line feeds whole, which on text is far
// quicker than looking at every byte in turn.
std::size_t expandLineEnds(const char* bytes, std::size_t length, char* converted) {
  const char* from = bytes;
  const char* const end = bytes + length;
  char* to = converted;
  for (;;) {
    const auto* lineFeed =
        static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    const char* runEnd = lineFeed != nullptr ? lineFeed : end;
    std::memcpy(to, from, static_cast<std::size_t>(runEnd - from));
    to += runEnd - from;
    if (lineFeed == nullptr) return static_cast<std::size_t>(to - converted);
    *to++ = '\r';
    *to++ = '\n';
    from = lineFeed + 1;
  }
}

// Where a standard descriptor's entries stand in the per-descriptor arrays.
std::size_t slot(int descriptor) { return static_cast<std::size_t>(descriptor); }

// The most source bytes converted per write: what one stream buffer holds.
constexpr std::size_t maxConvertedSource = 512;

}  // namespace

PosixDescriptors::PosixDescriptors(std::array<int, 3> realDescriptors)
    : realDescriptors_(realDescriptors) {}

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
      if (held) buffer[0] = '\r';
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
  if (std::memchr(bytes, '\n', size) == nullptr) {
    const ssize_t written = ::write(real, bytes, size);
    if (written < 0) return {0, errno};
    return {static_cast<std::size_t>(written), 0};
  }
  // Converted as one block so that a buffer of text leaves in one write call.
  const std::size_t taken = std::min(size, maxConvertedSource);
  char converted[2 * maxConvertedSource];
  const std::size_t convertedLength = expandLineEnds(bytes, taken, converted);
  const ssize_t written = ::write(real, converted, convertedLength);
  if (written < 0) return {0, errno};
  if (static_cast<std::size_t>(written) == convertedLength) return {taken, 0};
  // Count the source bytes whose converted form went out whole.
  std::size_t source = 0;
  std::size_t sent = 0;
  while (source < taken) {
    const std::size_t width = bytes[source] == '\n' ? 2 : 1;
    if (sent + width > static_cast<std::size_t>(written)) break;
    sent += width;
    ++source;
  }
  // A short write that split a 13 10 pair: finish the pair here, since the
  // caller can only resend whole source bytes.
  if (sent < static_cast<std::size_t>(written)) {
    if (writeAll(real, "\n", 1) == 0) ++source;
  }
  return {source, 0};
}

bool PosixDescriptors::isCharacterDevice(int descriptor) {
  // As the Windows runtime sees it: any character device, the null device
  // included, not only a terminal.
  struct stat status {};
  return ::fstat(realDescriptors_.at(slot(descriptor)), &status) == 0 && S_ISCHR(status.st_mode);
}

bool PosixDescriptors::interruptionRequested() { return platform::interruptionRequested(); }

int writeAll(int realDescriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(realDescriptor, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

Descriptors& systemDescriptors() {
  static PosixDescriptors descriptors;
  return descriptors;
}

}  // namespace xox::platform
