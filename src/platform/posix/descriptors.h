#pragma once

// Descriptor calls on POSIX, standing in for the Windows runtime's text mode:
// 13 10 read arrives as a line feed, and a line end is handed over as 13 10.

#include <array>

#include "platform/platform.h"

namespace xox::platform {

class PosixDescriptors final : public Descriptors {
 public:
  // The real descriptors behind standard input, output and error.
  explicit PosixDescriptors(std::array<int, 3> realDescriptors = {0, 1, 2});
  ~PosixDescriptors() override;
  PosixDescriptors(const PosixDescriptors&) = delete;
  PosixDescriptors& operator=(const PosixDescriptors&) = delete;

  IoResult read(int descriptor, char* buffer, std::size_t capacity) override;
  IoResult write(int descriptor, const char* bytes, std::size_t size) override;
  std::string_view lineEnd() override { return "\r\n"; }
  bool isCharacterDevice(int descriptor) override;
  // Async-signal-safe: an atomic store and dup2.
  void requestInterruption() override;
  // Never: the signal that brings the interruption cuts a waiting read short.
  bool takeOverWaitingRead() override { return false; }

 private:
  std::array<int, 3> realDescriptors_;
  // A 13 that ended a read: whether a 10 follows shows only in the next read,
  // and waiting for one more byte could block on a console or a pipe.
  std::array<bool, 3> carriageReturnHeld_{};

  // The read end of a pipe whose write end is closed. An interruption puts it
  // in place of standard input, so that a read about to start ends at once; a
  // read already waiting is cut short by the signal itself.
  int endedInput_ = -1;
};

}  // namespace xox::platform
