// The line feeds' map with SSE2, sixteen bytes a step, built with -msse2
// alone: nothing here may run before the processor is known to have it.

#include <emmintrin.h>

#include "dialogue/line_feeds.h"

namespace xox::detail {

namespace {

std::uint32_t lineFeedsAmongSixteen(const char* bytes) {
  const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\n'))));
}

std::uint64_t lineFeedsAmong(const char* bytes) {
  std::uint64_t found = 0;
  for (std::size_t step = 0; step < 4; ++step) {
    found |= std::uint64_t{lineFeedsAmongSixteen(bytes + 16 * step)} << (16 * step);
  }
  return found;
}

}  // namespace

void markLineFeedsWithSse2(const char* bytes, std::size_t size, LineFeedMap& map) {
  markLineFeedsByWords<lineFeedsAmong>(bytes, size, map);
}

std::size_t pastLastLineFeedWithSse2(const char* bytes, std::size_t size) {
  return pastLastLineFeedBySteps<16, lineFeedsAmongSixteen>(bytes, size);
}

}  // namespace xox::detail
