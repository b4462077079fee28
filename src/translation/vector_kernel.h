#pragma once

// The vector kernel's steps, for the files that compile them for one set of
// instructions each (SSSE3, AVX2): characters are sorted into consonants and
// others with two table lookups, and each eight of them are spread into
// their pieces with a byte shuffle chosen by which of them are consonants.

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "translation/consonant_classes.h"
#include "translation/kernels.h"

namespace xox::detail::vector {

// Spreads the first eight bytes of `characters`, whose upper eight are o,
// to `out`, by `others`, the eight's characters that are not consonants;
// returns the size of their translation. Stores 32 bytes.
inline std::size_t spreadEight(__m128i characters, unsigned others, char* out) {
  const auto* order = reinterpret_cast<const __m128i*>(spreads.orders[others].data());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_shuffle_epi8(characters, _mm_load_si128(order)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                   _mm_shuffle_epi8(characters, _mm_load_si128(order + 1)));
  return spreads.sizes[others];
}

// Sixteen characters, spread as two eights; returns the size of their
// translation. Writes at most 56 bytes: the first eight's translation (at
// most 24), then the second eight's 32.
inline std::size_t spreadSixteen(__m128i characters, unsigned others, char* out) {
  const __m128i os = _mm_set1_epi8('o');
  const std::size_t first = spreadEight(_mm_unpacklo_epi64(characters, os), others & 0xffu, out);
  return first + spreadEight(_mm_unpackhi_epi64(characters, os), others >> 8 & 0xffu, out + first);
}

// Which of sixteen characters are not consonants, a bit each.
inline unsigned othersAmong(__m128i characters) {
  const __m128i lowBits = _mm_set1_epi8(0x0f);
  const __m128i byLowBits =
      _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byLowBits.data()));
  const __m128i byHighBits =
      _mm_load_si128(reinterpret_cast<const __m128i*>(consonantClasses.byHighBits.data()));
  const __m128i low = _mm_and_si128(characters, lowBits);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(characters, 4), lowBits);
  const __m128i classes =
      _mm_and_si128(_mm_shuffle_epi8(byLowBits, low), _mm_shuffle_epi8(byHighBits, high));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())));
}

// The room a group of `characters` may write to: three bytes a character at
// most, and its last stores reach 8 bytes further.
constexpr std::size_t roomForGroup(std::size_t characters) { return 3 * characters + 8; }

// The last fewer than sixteen characters of a line of at least sixteen: the
// line's last sixteen are loaded, those already translated shifted out and
// zeros, which are no consonants, shifted in, so that the spread makes the
// few characters' translation and then one byte for each zero.
inline Bulk translateLastFew(std::string_view line, char* out, std::size_t room, Bulk bulk) {
  const std::size_t left = line.size() - bulk.taken;
  if (left == 0 || left >= 16 || line.size() < 16 || room - bulk.made < roomForGroup(16)) {
    return bulk;
  }
  // From entry s on, the order that takes byte i + s to place i, and a zero
  // past the sixteenth.
  alignas(16) static constexpr std::array<std::uint8_t, 32> slide = {
      0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  const std::size_t done = 16 - left;
  const __m128i lastSixteen =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + line.size() - 16));
  const __m128i characters = _mm_shuffle_epi8(
      lastSixteen, _mm_loadu_si128(reinterpret_cast<const __m128i*>(slide.data() + done)));
  bulk.made += spreadSixteen(characters, othersAmong(characters), out + bulk.made) - done;
  bulk.taken = line.size();
  return bulk;
}

// Groups of sixteen, then the last few characters: the whole of the SSSE3
// kernel, the end of the AVX2 one.
inline Bulk translateSixteens(std::string_view line, char* out, std::size_t room, Bulk bulk) {
  while (line.size() - bulk.taken >= 16 && room - bulk.made >= roomForGroup(16)) {
    const __m128i characters =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + bulk.taken));
    bulk.made += spreadSixteen(characters, othersAmong(characters), out + bulk.made);
    bulk.taken += 16;
  }
  return translateLastFew(line, out, room, bulk);
}

}  // namespace xox::detail::vector
