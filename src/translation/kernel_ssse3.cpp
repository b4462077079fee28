// The vector kernel for processors with SSSE3, built with -mssse3: on typed
// lines 7.0 GB/s, where the table walk gives 2.3; on a line of 4096
// characters 9.0 against 3.0.

#include "translation/vector_kernel.h"

namespace xox::detail {
namespace {

struct Ssse3 {
  static constexpr std::size_t group = 16;
  using Group = __m128i;
  using Eight = __m128i;

  static Group load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }

  static Group loadEight(const char* at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  }

  static std::uint32_t consonantsAmong(Group characters) {
    const __m128i byLowBits =
        _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byLowBits));
    const __m128i byHighBits =
        _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byHighBits));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(characters, 4), _mm_set1_epi8(0x0f));
    const __m128i classes =
        _mm_and_si128(_mm_shuffle_epi8(byLowBits, characters), _mm_shuffle_epi8(byHighBits, high));
    const auto copied =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())));
    return ~copied & 0xffffu;
  }

  // Each eight in the low half, the inserted vowel in every byte of the high.
  static void withVowels(Group characters, Eight (&eights)[2]) {
    const __m128i vowels = _mm_set1_epi8(insertedVowel);
    eights[0] = _mm_unpacklo_epi64(characters, vowels);
    eights[1] = _mm_unpackhi_epi64(characters, vowels);
  }

  static void storePieces(char* out, Eight eight, const std::uint8_t* order) {
    static_assert(2 * sizeof(__m128i) == piecesStoreBytes);
    const auto* orders = reinterpret_cast<const __m128i*>(order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(eight, _mm_load_si128(orders)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_shuffle_epi8(eight, _mm_load_si128(orders + 1)));
  }
};

}  // namespace

extern constexpr Kernel ssse3Kernel{"SSSE3", translate<Ssse3>};

}  // namespace xox::detail
