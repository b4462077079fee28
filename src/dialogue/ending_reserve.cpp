#include "dialogue/ending_reserve.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace xox::endingReserve {

namespace {

// Far more than an ending needs (an exception and a few short texts, well
// under a kilobyte), and too large for the allocator's caches of small
// blocks: given back, it is free memory that allocations of any size are
// carved from.
constexpr std::size_t reserveSize = std::size_t{16} * 1024;

// Atomic so that the compiler keeps an allocation it sees nobody read.
std::atomic<void*> reserve{nullptr};

}  // namespace

bool take() noexcept {
  if (reserve.load() != nullptr) return true;
  reserve.store(std::malloc(reserveSize));
  return reserve.load() != nullptr;
}

void giveBack() noexcept { std::free(reserve.exchange(nullptr)); }

}  // namespace xox::endingReserve
