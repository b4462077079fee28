// The line feeds' map on x86 processors, 32-bit and 64-bit: SSE2 wherever the
// processor has it (a 32-bit one may not), AVX2 where the processor and the
// system, which must save its registers, support it.

#include <array>
#include <cstddef>

#include "dialogue/line_feeds.h"

namespace xox::detail {

void markLineFeedsWithSse2(const char* bytes, std::size_t size, LineFeedMap& map);
void markLineFeedsWithAvx2(const char* bytes, std::size_t size, LineFeedMap& map);
std::size_t pastLastLineFeedWithSse2(const char* bytes, std::size_t size);
std::size_t pastLastLineFeedWithAvx2(const char* bytes, std::size_t size);

namespace {

struct Runnable {
  std::array<LineFeedMarking, 3> markings;
  std::size_t count = 0;
};

Runnable findRunnable() {
  __builtin_cpu_init();
  Runnable runnable;
  runnable.markings[runnable.count++] = {"bytewise", markLineFeedsBytewise,
                                         pastLastLineFeedBytewise};
  if (__builtin_cpu_supports("sse2")) {
    runnable.markings[runnable.count++] = {"SSE2", markLineFeedsWithSse2, pastLastLineFeedWithSse2};
  }
  if (__builtin_cpu_supports("avx2")) {
    runnable.markings[runnable.count++] = {"AVX2", markLineFeedsWithAvx2, pastLastLineFeedWithAvx2};
  }
  return runnable;
}

const Runnable runnable = findRunnable();

}  // namespace

std::span<const LineFeedMarking> runnableLineFeedMarkings() {
  return {runnable.markings.data(), runnable.count};
}

const LineFeedMarker markLineFeeds = runnable.markings[runnable.count - 1].mark;

const LastLineFeedFinder pastLastLineFeed = runnable.markings[runnable.count - 1].pastLast;

}  // namespace xox::detail
