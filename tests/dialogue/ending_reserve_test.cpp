// The memory kept back for the run's ending: held from the start, and given
// back to the heap just before an ending is raised, where the runtime's
// allocation of the exception finds it. Watched through the C library's own
// count of the bytes it has handed out, which is glibc's alone.

#include "dialogue/ending_reserve.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>

#include "dialogue/stream_error.h"

namespace xox {
namespace {

std::size_t bytesInUse() { return mallinfo2().uordblks; }

// The sanitizers keep their own heap, which the C library's count does not see.
bool heapCounted() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return true;
#endif
}

constexpr std::size_t atLeastReserved = std::size_t{8} * 1024;

TEST(EndingReserve, IsHeldUntilTheEndingIsRaisedAndThenFreeForIt) {
  if (!heapCounted()) GTEST_SKIP() << "the heap is the sanitizer's";
  endingReserve::giveBack();  // whatever an earlier test left held
  const std::size_t before = bytesInUse();
  ASSERT_TRUE(endingReserve::take());
  const std::size_t held = bytesInUse();
  EXPECT_GE(held, before + atLeastReserved) << "the reserve is taken";
  EXPECT_TRUE(endingReserve::take());
  EXPECT_EQ(bytesInUse(), held) << "taken once only";
  try {
    raiseEnding([] { return Interrupted(); });
  } catch (const Interrupted&) {
    // The exception lives where the reserve was.
    EXPECT_LT(bytesInUse(), held - atLeastReserved / 2) << "given back before the raise";
  }
}

}  // namespace
}  // namespace xox
