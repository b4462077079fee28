#pragma once

// Descriptor calls on POSIX, standing in for the Windows runtime's text mode:
// a line feed written leaves as 13 10, and 13 10 read arrives as a line feed.

#include <array>

#include "platform/platform.h"

namespace xox::platform {

class PosixDescriptors final : public Descriptors {
 public:
  // The real descriptors behind standard input, output and error; tests put
  // pipes there.
  explicit PosixDescriptors(std::array<int, 3> realDescriptors = {0, 1, 2});

  IoResult read(int descriptor, char* buffer, std::size_t capacity) override;
  IoResult write(int descriptor, const char* bytes, std::size_t size) override;
  bool isCharacterDevice(int descriptor) override;
  bool interruptionRequested() override;

 private:
  std::array<int, 3> realDescriptors_;
  // A 13 that ended a read: whether it pairs with a 10 shows only in the next
  // read, and waiting for one more byte could block on a console or a pipe.
  std::array<bool, 3> carriageReturnHeld_{};
};

// Sends all of `size` bytes to a real descriptor, continuing after short
// writes and EINTR. Returns 0 or the error number.
int writeAll(int realDescriptor, const char* bytes, std::size_t size);

}  // namespace xox::platform
