// The vector kernel for processors with AVX2, built with -mavx2: on typed
// lines 8.9 GB/s, where SSSE3 gives 7.0; on a line of 4096 characters 14.5
// against 9.0.

#include "translation/vector_kernel.h"

namespace xox::detail {
namespace {

struct Avx2 {
  static constexpr std::size_t group = 32;
  using Group = __m256i;
  using Eight = __m256i;

  static Group load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }

  static Group loadEight(const char* at) {
    return _mm256_zextsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
  }

  static std::uint32_t consonantsAmong(Group characters) {
    const __m256i byLowBits = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byLowBits)));
    const __m256i byHighBits = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byHighBits)));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(characters, 4), _mm256_set1_epi8(0x0f));
    const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(byLowBits, characters),
                                             _mm256_shuffle_epi8(byHighBits, high));
    return ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
  }

  // A shuffle stays within each half of the vector: each eight, with the
  // inserted vowel in the eight bytes after it, in both halves.
  static void withVowels(Group characters, Eight (&eights)[4]) {
    const __m256i vowels = _mm256_set1_epi8(insertedVowel);
    const __m256i firstAndThird = _mm256_unpacklo_epi64(characters, vowels);
    const __m256i secondAndFourth = _mm256_unpackhi_epi64(characters, vowels);
    eights[0] = _mm256_permute4x64_epi64(firstAndThird, 0x44);
    eights[1] = _mm256_permute4x64_epi64(secondAndFourth, 0x44);
    eights[2] = _mm256_permute4x64_epi64(firstAndThird, 0xee);
    eights[3] = _mm256_permute4x64_epi64(secondAndFourth, 0xee);
  }

  static void storePieces(char* out, Eight eight, const std::uint8_t* order) {
    static_assert(sizeof(__m256i) == piecesStoreBytes);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out),
        _mm256_shuffle_epi8(eight, _mm256_load_si256(reinterpret_cast<const __m256i*>(order))));
  }
};

}  // namespace

extern constexpr Kernel avx2Kernel{"AVX2", translate<Avx2>};

}  // namespace xox::detail
