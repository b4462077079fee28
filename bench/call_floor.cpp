// The least a run of xox can cost: its read and write calls and nothing
// between them. Reads standard input to its end in calls of 512 bytes, then
// makes `writes` calls of `size` bytes on standard output.
//
// Usage: xox_call_floor writes size

#include <unistd.h>

#include <array>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long writes = std::stol(argv[1]);
  const std::size_t size = std::stoul(argv[2]);
  std::array<char, 512> input{};
  while (::read(0, input.data(), input.size()) > 0) {
  }
  const std::vector<char> output(size, 'x');
  for (long i = 0; i < writes; ++i) {
    if (::write(1, output.data(), output.size()) < 0) return 1;
  }
  return 0;
}
