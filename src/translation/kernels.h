#pragma once

// Fast kernels for the bulk of a line's translation: each takes whole groups
// of characters at once, where the processor has the instructions for it, and
// leaves the rest of the line to the table walk in translation.cpp, which is
// the reference they must agree with.

#include <cstddef>
#include <span>
#include <string_view>

namespace xox::detail {

// What a kernel did: characters taken from the line, bytes of their
// translation made.
struct Bulk {
  std::size_t taken = 0;
  std::size_t made = 0;
};

// Translates from the front of `line` to `out`, a group of characters at a
// time, for as long as what it has made is short of `room`, so that it may
// make more than `room` and write as far as `runOn` bytes past it; stops
// early wherever it likes, leaving the rest to the table walk.
using BulkTranslator = Bulk (*)(std::string_view line, char* out, std::size_t room);

// How far past its room a translation may write: a group of 32 characters
// is begun while the room is not yet full, and its last store reaches 8
// bytes past its last piece.
inline constexpr std::size_t runOn = 3 * 32 + 8;

struct Kernel {
  std::string_view name;
  BulkTranslator translate;
};

// The reference: takes nothing, so that the table walk does everything.
inline Bulk tableWalkOnly(std::string_view /*line*/, char* /*out*/, std::size_t /*room*/) {
  return {};
}

// The kernels this processor can run, the reference first and the fastest
// last. Worked out once, before the program's entry.
std::span<const Kernel> runnableKernels();

// The fastest of them, which every translation uses: looked up once per
// line, so kept where no check for its first use is needed.
extern const BulkTranslator fastest;
inline BulkTranslator fastestKernel() { return fastest; }

}  // namespace xox::detail
