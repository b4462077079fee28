// The vector kernel for processors with AVX2, built with -mavx2 alone:
// thirty-two characters are sorted at once, and every step takes the
// three-operand form, which saves the copies that SSSE3's shuffles need.

#include "translation/vector_kernel.h"

namespace xox::detail {

namespace {

// Which of thirty-two characters are not consonants, a bit each.
unsigned othersAmong(__m256i characters) {
  const __m256i lowBits = _mm256_set1_epi8(0x0f);
  const __m256i byLowBits = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byLowBits.data())));
  const __m256i byHighBits = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byHighBits.data())));
  const __m256i low = _mm256_and_si256(characters, lowBits);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(characters, 4), lowBits);
  const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(byLowBits, low),
                                           _mm256_shuffle_epi8(byHighBits, high));
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
}

}  // namespace

Bulk translateWithAvx2(std::string_view line, char* out, std::size_t room) {
  Bulk bulk;
  while (line.size() - bulk.taken >= 32 && room - bulk.made >= vector::roomForGroup(32)) {
    const __m256i characters =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line.data() + bulk.taken));
    const unsigned others = othersAmong(characters);
    bulk.made += vector::spreadSixteen(_mm256_castsi256_si128(characters), others & 0xffffu,
                                       out + bulk.made);
    bulk.made += vector::spreadSixteen(_mm256_extracti128_si256(characters, 1), others >> 16,
                                       out + bulk.made);
    bulk.taken += 32;
  }
  return vector::translateSixteens(line, out, room, bulk);
}

}  // namespace xox::detail
