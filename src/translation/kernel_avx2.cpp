// The vector kernel for processors with AVX2, built with -mavx2 and -mpopcnt
// alone: thirty-two characters are sorted at once, and each eight spread
// with one shuffle and one store, both halves of the vector holding the
// eight and eight inserted vowels.

#include "translation/vector_kernel.h"

namespace xox::detail {

namespace {

struct Avx2 {
  static constexpr std::size_t group = 32;

  // The classes of thirty-two characters, as vector::classesOf finds them.
  static __m256i classesOf(const char* characters, const ConsonantClasses& tables) {
    const __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(characters));
    const __m256i lowBits = _mm256_set1_epi8(0x0f);
    const __m256i byLowBits = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(tables.byLowBits)));
    const __m256i byHighBits = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(tables.byHighBits)));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(all, 4), lowBits);
    return _mm256_and_si256(_mm256_shuffle_epi8(byLowBits, all),
                            _mm256_shuffle_epi8(byHighBits, high));
  }

  static unsigned othersAmong(const char* characters) {
    return static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(classesOf(characters, consonantClasses), _mm256_setzero_si256())));
  }

  static vector::OthersAndLineFeeds othersAndLineFeedsAmong(const char* characters) {
    const __m256i classes = classesOf(characters, lineClasses);
    return {static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256()))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(classes))};
  }

  static std::uint32_t lineFeedsAmong(const char* bytes) {
    const __m256i thirtyTwo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(thirtyTwo, _mm256_set1_epi8('\n'))));
  }

  // A whole group: each eight needs itself and eight inserted vowels in both
  // halves of the vector it is shuffled from, and two unpackings make those
  // of all four, a permutation then picking each eight's. The four eights' offsets
  // into the table are worked out together, sixteen bits each, and taken
  // one instruction each.
  static std::size_t spreadGroup(const char* characters, std::uint32_t others, char* out) {
    const __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(characters));
    const __m256i vowels = _mm256_set1_epi8(insertedVowel);
    const __m256i firstAndThird = _mm256_unpacklo_epi64(all, vowels);
    const __m256i secondAndFourth = _mm256_unpackhi_epi64(all, vowels);
    static_assert(sizeof(Spread) == 64);
    const __m128i offsets =
        _mm_slli_epi16(_mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(others))), 6);
    const auto* orders = reinterpret_cast<const char*>(spreads.byOthers);
    const auto* sizes = orders + offsetof(Spread, size);
    // Hidden from the compiler as the same address, so that each lookup
    // takes its offset inside its own addressing, not after an addition.
    asm("" : "+r"(sizes));
    const auto spreadAt = [&](__m256i withVowels, int offset, char* to) {
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(to),
          _mm256_shuffle_epi8(
              withVowels, _mm256_load_si256(reinterpret_cast<const __m256i*>(orders + offset))));
      return *reinterpret_cast<const std::size_t*>(sizes + offset);
    };
    std::size_t made =
        spreadAt(_mm256_permute4x64_epi64(firstAndThird, 0x44), _mm_extract_epi16(offsets, 0), out);
    made += spreadAt(_mm256_permute4x64_epi64(secondAndFourth, 0x44), _mm_extract_epi16(offsets, 1),
                     out + made);
    made += spreadAt(_mm256_permute4x64_epi64(firstAndThird, 0xee), _mm_extract_epi16(offsets, 2),
                     out + made);
    made += spreadAt(_mm256_permute4x64_epi64(secondAndFourth, 0xee), _mm_extract_epi16(offsets, 3),
                     out + made);
    return made;
  }

  static std::size_t spread(__m128i eight, const Spread& spread, char* out) {
    // The eight in every quarter, then inserted vowels in the upper quarter
    // of each half.
    const __m256i withVowels =
        _mm256_blend_epi32(_mm256_broadcastq_epi64(eight), _mm256_set1_epi8(insertedVowel), 0xcc);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out),
        _mm256_shuffle_epi8(
            withVowels, _mm256_load_si256(reinterpret_cast<const __m256i*>(spread.order))));
    return spread.size;
  }
};

}  // namespace

extern constexpr Kernel avx2Kernel = vector::GroupKernel<Avx2>::kernel("AVX2");

}  // namespace xox::detail
