// Reading in text mode over a real pipe: the input goes in pieces whose
// sizes the fuzz data chooses, so 13 10 pairs fall across reads anywhere,
// and each batch of reads asks for its own capacity. What comes out must be
// the whole input with every 13 10 turned into 10, whatever the cuts.
//
// The reading end does not block: a read finds only what has been written,
// so the run is the same every time, with no thread and no timing.

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "dialogue/sizes.h"
#include "platform/posix/descriptors.h"

namespace {

// What the streams ask for in one read.
constexpr std::size_t maxCapacity = xox::detail::readBytes;

std::string collapsedModel(std::string_view input) {
  std::string collapsed;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
    collapsed += input[i];
  }
  return collapsed;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

class Pipe {
 public:
  Pipe() {
    if (::pipe(ends_.data()) != 0 || ::fcntl(ends_[0], F_SETFL, O_NONBLOCK) != 0) fail("no pipe");
  }
  ~Pipe() {
    for (const int end : ends_) {
      if (end >= 0) ::close(end);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int readEnd() const { return ends_[0]; }
  void write(const std::string& bytes) const {
    // Never more than a pipe holds, so this neither blocks nor falls short.
    if (::write(ends_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      fail("short write to the pipe");
    }
  }
  void closeWriteEnd() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  std::array<int, 2> ends_{-1, -1};
};

// A byte that `input` does not hold, or a line feed when it holds them all.
char absentFrom(std::string_view input) {
  std::array<bool, 256> held{};
  for (const char byte : input) held[static_cast<unsigned char>(byte)] = true;
  for (std::size_t value = 0; value < held.size(); ++value) {
    if (!held[value]) return static_cast<char>(value);
  }
  return '\n';
}

// Reads until the pipe has nothing more for now (or, once it is closed,
// until end of input), checking what every read reports. Each read's room is
// first filled with a byte the input does not hold.
void readAll(xox::platform::PosixDescriptors& descriptors, std::size_t capacity, bool closed,
             std::string_view input, std::string& delivered) {
  const std::unique_ptr<char[]> buffer(new char[maxCapacity]);
  for (;;) {
    std::fill_n(buffer.get(), capacity, absentFrom(input));
    const xox::platform::IoResult result =
        descriptors.read(xox::platform::standardInput, buffer.get(), capacity);
    if (result.failed()) {
      if (result.error == EAGAIN && !closed) return;
      fail("read failed with error " + std::to_string(result.error));
    }
    if (result.count > capacity) fail("a read delivered more than asked");
    if (result.count == 0) {
      if (!closed) fail("end of input before the writer closed");
      return;
    }
    delivered.append(buffer.get(), result.count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  Pipe pipe;
  xox::platform::PosixDescriptors descriptors({pipe.readEnd(), -1, -1});
  std::string input;
  std::string delivered;
  while (provider.remaining_bytes() > 0) {
    // A read may need room for a 13 held over from the last one and a byte
    // after it; the streams always ask for a whole buffer.
    const auto capacity = provider.ConsumeIntegralInRange<std::size_t>(2, maxCapacity);
    const auto pieceSize = provider.ConsumeIntegralInRange<std::size_t>(1, maxCapacity);
    const std::string piece = provider.ConsumeBytesAsString(pieceSize);
    pipe.write(piece);
    input += piece;
    readAll(descriptors, capacity, false, input, delivered);
  }
  pipe.closeWriteEnd();
  readAll(descriptors, maxCapacity, true, input, delivered);
  if (delivered != collapsedModel(input)) {
    fail("text mode read " + std::to_string(delivered.size()) + " bytes, the model " +
         std::to_string(collapsedModel(input).size()));
  }
  return 0;
}
