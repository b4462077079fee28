#pragma once

// The vector kernels' common steps, for the files that compile them for one
// set of instructions each (SSSE3, AVX2): characters are sorted into
// consonants and others with two table lookups, a group at a time, and each
// eight of them are spread into their pieces with a byte shuffle chosen by
// which of them are consonants. Everything here is static or a template over
// the file's own instruction set, so that each kernel file keeps its own
// copy, built with its own instructions: none can stand in for another's.

#include <immintrin.h>

#include <cstdint>
#include <string_view>

#include "translation/consonant_classes.h"
#include "translation/kernels.h"

namespace xox::detail::vector {

// Which of sixteen characters are not consonants, a bit each.
static inline unsigned othersAmong(__m128i characters) {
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

// Eight characters into the low half of a vector, zeros above them.
static inline __m128i loadEight(const char* at) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}

// Which of the `size` characters from `characters` are not consonants, for
// a line of at least eight but fewer than sixteen or thirty-two: its first
// and its last eight or sixteen, which overlap where they meet.
static inline std::uint32_t othersAmongFew(const char* characters, std::size_t size) {
  if (size >= 16) {
    const auto sixteenAt = [](const char* at) {
      return othersAmong(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    };
    return sixteenAt(characters) | sixteenAt(characters + size - 16) << (size - 16);
  }
  const auto eightAt = [](const char* at) { return othersAmong(loadEight(at)) & 0xffu; };
  return eightAt(characters) | eightAt(characters + size - 8) << (size - 8);
}

// Translates `line` a group of Isa::group characters at a time, whose
// consonants Isa::othersAmong finds at once, each eight spread by
// Isa::spread, which stores 32 bytes for at most 24 made; then the fewer
// than a group left, whose consonants are found with the line's last group.
// A group, and the rest, is begun whenever what is made is short of `room`.
// Lines under eight characters are left to the table walk.
template <class Isa>
Bulk translateByEights(std::string_view line, char* out, std::size_t room) {
  const std::size_t size = line.size();
  if (size < 8) return {};
  const char* const characters = line.data();
  std::size_t taken = 0;
  std::size_t made = 0;
  for (; size - taken >= Isa::group; taken += Isa::group) {
    if (made >= room) return {taken, made};
    auto others = Isa::othersAmong(characters + taken);
    for (std::size_t eight = 0; eight < Isa::group; eight += 8, others >>= 8) {
      made += Isa::spread(loadEight(characters + taken + eight), others & 0xffu, out + made);
    }
  }
  const std::size_t left = size - taken;
  if (left == 0 || made >= room) return {taken, made};
  // Bit i for the i-th character left; none past the last.
  std::uint32_t others = size >= Isa::group
                             ? Isa::othersAmong(characters + size - Isa::group) >> (Isa::group - left)
                             : othersAmongFew(characters, size);
  for (; size - taken >= 8; taken += 8, others >>= 8) {
    made += Isa::spread(loadEight(characters + taken), others & 0xffu, out + made);
  }
  if (taken < size) {
    // The last few: the line's last eight bytes with those already taken
    // shifted out, and zeros shifted in after the few. A zero is no
    // consonant, and makes one byte past the few's translation.
    const std::size_t few = size - taken;
    const __m128i eight = _mm_srl_epi64(loadEight(characters + size - 8),
                                        _mm_cvtsi32_si128(static_cast<int>(8 * (8 - few))));
    made += Isa::spread(eight, (others | ~0u << few) & 0xffu, out + made) - (8 - few);
    taken = size;
  }
  return {taken, made};
}

}  // namespace xox::detail::vector
