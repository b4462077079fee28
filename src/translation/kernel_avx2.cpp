// The vector kernel for processors with AVX2, built with -mavx2, -mpopcnt
// and -mbmi2 alone: thirty-two characters are sorted at once, and each eight
// spread with one shuffle and one store, both halves of the vector holding
// the eight and eight o's.

#include "translation/vector_kernel.h"

namespace xox::detail {

namespace {

#if defined(__x86_64__)
// Where each eight of a group finds its spread: all four offsets into the
// table deposited at once, sixteen bits each, taken without a mask or a sum.
class SpreadsByDeposit {
 public:
  static_assert(sizeof(Spread) == 64);
  explicit SpreadsByDeposit(std::uint32_t others)
      : offsets_(_pdep_u64(others, 0x3fc03fc03fc03fc0)) {}
  const Spread& next() {
    const auto* table = reinterpret_cast<const char*>(spreads.byOthers.data());
    const auto& spread = *reinterpret_cast<const Spread*>(table + (offsets_ & 0xffffu));
    offsets_ >>= 16;
    return spread;
  }

 private:
  std::uint64_t offsets_;
};
#endif

struct Avx2 {
  static constexpr std::size_t group = 32;
#if defined(__x86_64__)
  using Spreads = SpreadsByDeposit;
#else
  // 32-bit code has no deposit of 64 bits.
  using Spreads = vector::SpreadsByByte;
#endif

  static unsigned othersAmong(const char* characters) {
    const __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(characters));
    const __m256i lowBits = _mm256_set1_epi8(0x0f);
    const __m256i byLowBits = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byLowBits.data())));
    const __m256i byHighBits = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byHighBits.data())));
    const __m256i low = _mm256_and_si256(all, lowBits);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(all, 4), lowBits);
    const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(byLowBits, low),
                                             _mm256_shuffle_epi8(byHighBits, high));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
  }

  static unsigned lineFeedsAmong(const char* characters) {
    const __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(characters));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_set1_epi8('\n'))));
  }

  static std::size_t spread(__m128i eight, const Spread& spread, char* out) {
    // The eight in every quarter, then o's in the upper quarter of each half.
    const __m256i withOs =
        _mm256_blend_epi32(_mm256_broadcastq_epi64(eight), _mm256_set1_epi8('o'), 0xcc);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out),
        _mm256_shuffle_epi8(
            withOs, _mm256_load_si256(reinterpret_cast<const __m256i*>(spread.order.data()))));
    return spread.size;
  }
};

}  // namespace

Bulk translateWithAvx2(std::string_view line, char* out, std::size_t room) {
  return vector::GroupKernel<Avx2>::translate(line, out, room);
}

LinesBulk translateLinesWithAvx2(std::string_view text, char* out, char* limit,
                                 const LineFrame& frame, bool inLine) {
  return vector::GroupKernel<Avx2>::translateLines(text, out, limit, frame, inLine);
}

}  // namespace xox::detail
