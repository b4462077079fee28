// The floor of a run of xox made exactly: its read and write calls on the
// standard descriptors, recorded from a run on the same input, replayed in
// their order and with their sizes, and nothing between them.
//
// Usage: xox_call_replay CALLS
//
// CALLS holds one little-endian 32-bit word per call: the size asked for in
// the low 16 bits, the descriptor in the next 8, and 1 above them for a
// write (0 for a read). compare.py writes it from strace's record of xox.
// What is written is zeros: the calls cost the same whatever their bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

std::vector<std::uint32_t> loadCalls(const char* path) {
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (file < 0 || ::fstat(file, &status) != 0) return {};
  std::vector<std::uint32_t> calls(static_cast<std::size_t>(status.st_size) / 4);
  const auto bytes = static_cast<ssize_t>(calls.size() * 4);
  const bool whole = ::read(file, calls.data(), static_cast<std::size_t>(bytes)) == bytes;
  ::close(file);
  return whole ? calls : std::vector<std::uint32_t>{};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::vector<std::uint32_t> calls = loadCalls(argv[1]);
  if (calls.empty()) {
    std::fprintf(stderr, "xox_call_replay: no calls in %s\n", argv[1]);
    return 2;
  }
  std::array<char, 1 << 16> buffer{};
  bool inputEnded = false;
  for (const std::uint32_t call : calls) {
    const std::size_t size = call & 0xffff;
    const int descriptor = static_cast<int>((call >> 16) & 0xff);
    if ((call >> 24) != 0) {
      if (::write(descriptor, buffer.data(), size) < 0) return 1;
    } else {
      inputEnded = ::read(descriptor, buffer.data(), size) == 0;
    }
  }
  // A pipe can bring less in a read than it brought the recorded run; what
  // is left is read to its end, so that the writer on the other side is not
  // cut off. From a file this makes no call.
  while (!inputEnded) inputEnded = ::read(0, buffer.data(), 512) <= 0;
  return 0;
}
