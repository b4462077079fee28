// Forced into a kernel file's build by the kernel symbol check's own test:
// one use of std::min<std::size_t>, which an unoptimised build keeps as a
// definition for the linker, as it does in every other file that uses it.
// Only std::min is left for the linker: the use itself is the file's own.

#include <algorithm>
#include <cstddef>

namespace {

[[gnu::used]] std::size_t smallerOf(std::size_t a, std::size_t b) {
  return std::min<std::size_t>(a, b);
}

}  // namespace
