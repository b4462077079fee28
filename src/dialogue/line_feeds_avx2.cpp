// The line feeds' map with AVX2, thirty-two bytes a step, built with -mavx2
// alone: nothing here may run before the processor is known to have it.

#include <immintrin.h>

#include "dialogue/line_feeds.h"

namespace xox::detail {

namespace {

std::uint32_t lineFeedsAmongThirtyTwo(const char* bytes) {
  const __m256i thirtyTwo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(thirtyTwo, _mm256_set1_epi8('\n'))));
}

std::uint64_t lineFeedsAmong(const char* bytes) {
  return lineFeedsAmongThirtyTwo(bytes) | std::uint64_t{lineFeedsAmongThirtyTwo(bytes + 32)} << 32;
}

}  // namespace

void markLineFeedsWithAvx2(const char* bytes, std::size_t size, LineFeedMap& map) {
  markLineFeedsByWords<lineFeedsAmong>(bytes, size, map);
}

std::size_t pastLastLineFeedWithAvx2(const char* bytes, std::size_t size) {
  return pastLastLineFeedBySteps<32, lineFeedsAmongThirtyTwo>(bytes, size);
}

}  // namespace xox::detail
