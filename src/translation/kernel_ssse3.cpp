// The vector kernel for processors with SSSE3, built with -mssse3 alone:
// nothing else here may run before the processor is known to have it.

#include "translation/vector_kernel.h"

namespace xox::detail {

namespace {

struct Ssse3 {
  static constexpr std::size_t group = 16;

  static unsigned othersAmong(const char* characters) {
    return vector::othersAmongSixteenAt(characters);
  }
  static vector::OthersAndLineFeeds othersAndLineFeedsAmong(const char* characters) {
    return vector::othersAndLineFeedsAmongSixteenAt(characters);
  }

  static std::size_t spreadGroup(const char* characters, std::uint32_t others, char* out) {
    return vector::spreadEights<Ssse3, group>(characters, others, out);
  }

  // The eight characters in the low half of `eight`, an o in each byte of
  // the high half, shuffled by the spread's order in two sixteens.
  static std::size_t spread(__m128i eight, const Spread& spread, char* out) {
    const __m128i withOs = _mm_unpacklo_epi64(eight, _mm_set1_epi8('o'));
    const auto* order = reinterpret_cast<const __m128i*>(spread.order.data());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(withOs, _mm_load_si128(order)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_shuffle_epi8(withOs, _mm_load_si128(order + 1)));
    return spread.size;
  }
};

}  // namespace

Bulk translateWithSsse3(std::string_view line, char* out, std::size_t room) {
  return vector::GroupKernel<Ssse3>::translate(line, out, room);
}

LinesBulk translateLinesWithSsse3(std::string_view text, char* out, char* limit,
                                  const LineFrame& frame, bool inLine, FullBuffers& full) {
  return vector::GroupKernel<Ssse3>::translateLines(text, out, limit, frame, inLine, full);
}

}  // namespace xox::detail
