#pragma once

// Memory held back from the dialogue for the end of the run: the runtime
// allocates every exception it raises, and once the dialogue has used up all
// memory, the ending would otherwise abort instead of being reported.

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace xox {

namespace endingReserve {
// Far more than an ending needs (under a kilobyte), and too large for the
// allocator's caches of small blocks: given back, it is free memory that
// allocations of any size are carved from.
inline constexpr std::size_t reserveSize = std::size_t{16} * 1024;
// Atomic, so that the compiler keeps an allocation nobody reads.
inline std::atomic<void*> reserve{nullptr};

// Takes the reserve, unless it is held already; false when the system
// refuses the memory.
inline bool take() noexcept {
  if (reserve.load() == nullptr) reserve.store(std::malloc(reserveSize));
  return reserve.load() != nullptr;
}
// Hands the reserve back to the heap, for the ending's own allocations.
inline void giveBack() noexcept { std::free(reserve.exchange(nullptr)); }
}  // namespace endingReserve

// Every ending is raised here: what `build` makes, once the reserve is given
// back, so that building and raising it cannot run out of memory.
template <typename Build>
[[noreturn]] void raiseEnding(Build build) {
  endingReserve::giveBack();
  throw build();
}

}  // namespace xox
