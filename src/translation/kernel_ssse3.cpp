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
  // Both, with one lookup.
  static vector::OthersAndLineFeeds othersAndLineFeedsAmong(const char* characters) {
    const __m128i classes = vector::classesOf(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters)), lineClasses);
    return {static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128()))),
            static_cast<std::uint32_t>(_mm_movemask_epi8(classes))};
  }
  static std::uint32_t lineFeedsAmong(const char* bytes) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\n'))));
  }

  static std::size_t spreadGroup(const char* characters, std::uint32_t others, char* out) {
    return vector::spreadEights<Ssse3, group>(characters, others, out);
  }

  // The eight characters in the low half of `eight`, the inserted vowel in
  // each byte of the high half, shuffled by the spread's order in two
  // sixteens.
  static std::size_t spread(__m128i eight, const Spread& spread, char* out) {
    const __m128i withVowels = _mm_unpacklo_epi64(eight, _mm_set1_epi8(insertedVowel));
    const auto* order = reinterpret_cast<const __m128i*>(spread.order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(withVowels, _mm_load_si128(order)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_shuffle_epi8(withVowels, _mm_load_si128(order + 1)));
    return spread.size;
  }
};

}  // namespace

extern constexpr Kernel ssse3Kernel = vector::GroupKernel<Ssse3>::kernel("SSSE3");

}  // namespace xox::detail
