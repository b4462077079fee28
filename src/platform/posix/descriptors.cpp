#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace xox::platform {

namespace {

// Drops every 13 right before a 10 in [firstCarriageReturn, end); returns
// the new end. Only the byte before each 10 can go, so memchr finds the 10s
// and what lies between two pairs moves down once. Every 10 found lies past
// the first 13, so the byte before it is in the buffer.
[[gnu::noinline]] char* dropPairedCarriageReturns(char* firstCarriageReturn, char* end) {
  const auto find = [end](char* from, char byte) {
    return static_cast<char*>(std::memchr(from, byte, static_cast<std::size_t>(end - from)));
  };
  char* kept = firstCarriageReturn;
  char* to = kept;
  for (char* lineFeed = find(kept, '\n'); lineFeed != nullptr;
       lineFeed = find(lineFeed + 1, '\n')) {
    if (lineFeed[-1] != '\r') continue;
    const auto before = static_cast<std::size_t>(lineFeed - 1 - kept);
    std::memmove(to, kept, before);
    to += before;
    kept = lineFeed;
  }
  const auto rest = static_cast<std::size_t>(end - kept);
  std::memmove(to, kept, rest);
  return to + rest;
}

// Turns every 13 10 into 10 in place; returns the new length.
std::size_t collapseLineEnds(char* bytes, std::size_t length) {
  char* const carriageReturn = static_cast<char*>(std::memchr(bytes, '\r', length));
  if (carriageReturn == nullptr) return length;
  // Out of line: inlined, its loop cost every read without a 13 eight more
  // instructions in spilled registers (callgrind).
  char* const end = dropPairedCarriageReturns(carriageReturn, bytes + length);
  return static_cast<std::size_t>(end - bytes);
}

std::size_t slot(int descriptor) { return static_cast<std::size_t>(descriptor); }

}  // namespace

PosixDescriptors::PosixDescriptors(std::array<int, 3> realDescriptors)
    : realDescriptors_(realDescriptors) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    ::close(ends[1]);
    // Clear of the standard descriptors: with standard input closed, the
    // pipe would become it.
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
    // The held 13 goes first, and the read leaves it room.
    const std::size_t start = held ? 1 : 0;
    if (held) buffer[0] = '\r';
    const ssize_t got = ::read(real, buffer + start, capacity - start);
    if (got < 0) return {0, errno};
    held = false;
    // A 13 that is the last byte of the input stays an ordinary character.
    if (got == 0) return {start, 0};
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
  const ssize_t written = ::write(realDescriptors_.at(slot(descriptor)), bytes, size);
  if (written < 0) return {0, errno};
  return {static_cast<std::size_t>(written), 0};
}

bool PosixDescriptors::isCharacterDevice(int descriptor) {
  // As the Windows runtime sees it: the null device too, not only a terminal.
  struct stat status {};
  return ::fstat(realDescriptors_.at(slot(descriptor)), &status) == 0 && S_ISCHR(status.st_mode);
}

void PosixDescriptors::requestInterruption() {
  recordInterruption();
  if (endedInput_ >= 0) ::dup2(endedInput_, realDescriptors_[slot(standardInput)]);
}

Descriptors& systemDescriptors() {
  static PosixDescriptors descriptors = [] {
    // A write to a pipe nobody reads, or past a file size limit, fails with
    // EPIPE or EFBIG and is reported, as on Windows, instead of killing the
    // process silently; set before any write can come.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    return PosixDescriptors();
  }();
  return descriptors;
}

}  // namespace xox::platform
