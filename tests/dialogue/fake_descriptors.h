#pragma once

// A stand-in for the platform's descriptors that records every read and write
// call and fails on demand. A read hands the code exactly the bytes scripted
// for it, and fills the rest of the room it was given with a byte that no
// scripted read holds, so that code which looks past what a read brought
// finds what no input has.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace xox::testing {

struct DescriptorCall {
  enum class Kind { read, write };
  Kind kind;
  int descriptor;
  std::size_t size;   // asked for (read) or offered (write)
  std::string bytes;  // what the call delivered or wrote

  bool operator==(const DescriptorCall&) const = default;
};

class FakeDescriptors : public platform::Descriptors {
 public:
  // What successive reads deliver; after the last, every read is end of input.
  void deliver(std::string bytes) {
    noteScripted(bytes);
    reads_.push_back(Read{std::move(bytes), 0, {}});
  }
  // `bytes` over as many reads of `readSize` as they fill, the last with the rest.
  void deliverInReads(std::string_view bytes, std::size_t readSize) {
    for (std::size_t at = 0; at < bytes.size(); at += readSize) {
      deliver(std::string(bytes.substr(at, readSize)));
    }
  }
  void failRead(int error) { reads_.push_back(Read{"", error, {}}); }
  // A read that runs `action` (as a console event might arrive while the
  // read waits) and then delivers `bytes`.
  void duringRead(std::function<void()> action, std::string bytes = "") {
    noteScripted(bytes);
    reads_.push_back(Read{std::move(bytes), 0, std::move(action)});
  }
  void interruptDuringRead() {
    duringRead([this] { requestInterruption(); });
  }

  // Decides each write: return the count to accept, or an error number via
  // `error`. By default everything offered is accepted.
  std::function<platform::IoResult(int descriptor, std::string_view bytes)> onWrite;

  bool characterDevice[3] = {false, false, false};
  // How a line end is handed to write: as on Windows, where the runtime adds
  // the 13, unless a test asks for POSIX's 13 10.
  std::string lineEndForm = "\n";
  // As on Windows: nothing cuts a read short, and a console handler that
  // comes during one takes the run over. Otherwise, as on POSIX, the read
  // returns and the dialogue takes the interruption.
  bool readsWaitForTheHandler = false;

  platform::IoResult read(int descriptor, char* buffer, std::size_t capacity) override;
  platform::IoResult write(int descriptor, const char* bytes, std::size_t size) override;
  std::string_view lineEnd() override { return lineEndForm; }
  bool isCharacterDevice(int descriptor) override { return characterDevice[descriptor]; }
  void requestInterruption() override { recordInterruption(); }
  bool takeOverWaitingRead() override;

  // Every call so far, in order; a read only once it has returned.
  std::vector<DescriptorCall> calls;
  // More calls, and more bytes recorded, than any test's run makes, so that
  // a run which would never end fails instead: a read past them raises
  // std::logic_error, and a write past them fails with EIO, as the streams'
  // write loops raise nothing.
  static constexpr std::size_t callLimit = std::size_t{1} << 22;
  static constexpr std::size_t byteLimit = std::size_t{256} << 20;
  // Sizes of the write calls to a descriptor.
  std::vector<std::size_t> writeSizes(int descriptor) const;
  // Sizes asked for by the read calls.
  std::vector<std::size_t> readSizes() const;
  // Everything written to a descriptor, as accepted.
  std::string written(int descriptor) const;
  // What fills a read's room past the bytes it brings: the first byte value
  // that no scripted read holds, or a line feed once every value is held.
  char unscriptedByte() const;

 private:
  struct Read {
    std::string bytes;
    int error;
    std::function<void()> during;
  };
  void noteScripted(std::string_view bytes) {
    for (const char byte : bytes) scripted_[static_cast<unsigned char>(byte)] = true;
  }

  bool pastTheLimits() const { return calls.size() >= callLimit || recorded_ >= byteLimit; }

  std::vector<Read> reads_;
  std::array<bool, 256> scripted_{};
  std::size_t recorded_ = 0;
  std::size_t nextRead_ = 0;
  bool insideRead_ = false;
  bool takenOver_ = false;
};

}  // namespace xox::testing
