#pragma once

// The consonants as two 16-entry tables, one indexed by a byte's low four
// bits and one by its high four, whose entries share a bit exactly when the
// byte is in listOfVocals: a vector kernel looks up sixteen bytes at once in
// each and tests the two results together. Worked out from listOfVocals, and
// checked against it for every byte value when compiled. Only the kernel
// files include it, each built for its own instructions: everything here is
// theirs alone, in plain arrays, so that no kernel calls code that another's
// instructions built.

#include <cstddef>
#include <cstdint>

#include "translation/translation.h"

namespace xox::detail {
// A copy of everything for each kernel file, which only they include.
// NOLINTBEGIN(cert-dcl59-cpp,misc-definitions-in-headers)
namespace {

// Whether a byte value is one of listOfVocals: its piece is three bytes.
constexpr bool doubled(unsigned value) { return match(static_cast<char>(value)).size() == 3; }

struct ConsonantClasses {
  // Bit 1 for the rows 0x40 and 0x60, where the capitals and small letters
  // from A and a stand; bit 2 for the rows 0x50 and 0x70, from P and p.
  alignas(16) std::uint8_t byLowBits[16] = {};
  alignas(16) std::uint8_t byHighBits[16] = {};

  constexpr ConsonantClasses() {
    for (unsigned low = 0; low < 16; ++low) {
      byLowBits[low] = static_cast<std::uint8_t>((doubled(0x40 | low) ? 1 : 0) |
                                                 (doubled(0x50 | low) ? 2 : 0));
    }
    byHighBits[4] = byHighBits[6] = 1;
    byHighBits[5] = byHighBits[7] = 2;
  }

  constexpr bool classifiesAsConsonant(unsigned value) const {
    return (byLowBits[value & 15] & byHighBits[value >> 4]) != 0;
  }
};

constexpr ConsonantClasses consonantClasses{};

constexpr bool classesMatchTheList() {
  for (unsigned value = 0; value < 256; ++value) {
    if (consonantClasses.classifiesAsConsonant(value) != doubled(value)) return false;
  }
  return true;
}
// Holds because the small letters' consonants are the capitals' own.
static_assert(classesMatchTheList());

// The same tables for lines translated together, which mark the line feed
// too, with the top bit in both: the one byte whose classes have it, so
// that the classes' top bits are the line feeds. The line feed sorts as a
// consonant there, which only the bytes past a line's end ever see.
constexpr ConsonantClasses lineClasses = [] {
  ConsonantClasses classes;
  classes.byLowBits['\n' & 15] |= 0x80;
  classes.byHighBits['\n' >> 4] |= 0x80;
  return classes;
}();

constexpr bool lineClassesMarkTheLineFeedAlone() {
  for (unsigned value = 0; value < 256; ++value) {
    const bool marked = (lineClasses.byLowBits[value & 15] & lineClasses.byHighBits[value >> 4] &
                         0x80) != 0;
    const bool consonant = value != '\n' && lineClasses.classifiesAsConsonant(value);
    if (marked != (value == '\n') || consonant != doubled(value)) return false;
  }
  return true;
}
static_assert(lineClassesMarkTheLineFeedAlone());

// For each set of eight characters, the byte order that spreads them into
// their pieces: index i takes the i-th character, index 8 the inserted vowel. Indexed by
// the characters that are not consonants (bit i for the i-th), as a vector
// comparison finds them. Thirty-two entries, of which the first `size` make
// the translation; the size beside its order, so that one index finds both.
struct Spread {
  alignas(32) std::uint8_t order[32] = {};
  std::size_t size = 0;
};

struct Spreads {
  Spread byOthers[256] = {};

  constexpr Spreads() {
    for (unsigned others = 0; others < 256; ++others) {
      Spread& spread = byOthers[others];
      std::size_t at = 0;
      for (std::uint8_t i = 0; i < 8; ++i) {
        spread.order[at++] = i;
        if ((others >> i & 1) == 0) {
          spread.order[at++] = 8;
          spread.order[at++] = i;
        }
      }
      spread.size = at;
      while (at < 32) spread.order[at++] = 0x80;  // a zero byte, overwritten later
    }
  }
};

constexpr Spreads spreads{};

}  // namespace
// NOLINTEND(cert-dcl59-cpp,misc-definitions-in-headers)
}  // namespace xox::detail
