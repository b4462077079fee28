#pragma once

// The vector kernels' algorithm, written once for the files that build it
// for one set of instructions each: a group of characters is sorted into
// consonants and the rest with two table lookups, and each eight of them is
// spread into their pieces by a byte shuffle, chosen by which of them are
// consonants. The instruction set's type `Isa` supplies the primitives:
//   group                          characters a step;
//   Group load(at)                 a group of characters;
//   consonantsAmong(Group)         a bit for each consonant among them;
//   withVowels(Group, Eight[])     each eight of them, with the inserted vowel,
//                                  as a shuffle spreads them;
//   spreadTo(out, Eight, order)    their pieces, shuffled by `order` and
//                                  stored: spreadStoreBytes bytes.
// Everything here has internal linkage, and calls only the compiler's
// builtins and intrinsics, so that each kernel file keeps its own copy,
// built with its own instructions: none can stand in for another's, as an
// inline function compiled twice, once a weak symbol, could.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "translation/consonant_classes.h"

namespace xox::detail {
// NOLINTBEGIN(cert-dcl59-cpp,misc-definitions-in-headers)
namespace {

// The order that spreads eight characters into their pieces, from a vector
// that holds them in bytes 0 to 7 and the inserted vowel in byte 8, and the
// pieces' size beside it, so that one index finds both.
struct Spread {
  alignas(32) std::uint8_t order[spreadStoreBytes] = {};
  std::size_t size = 0;
};

// Indexed by which of the eight are consonants, bit i for the i-th.
struct Spreads {
  Spread byConsonants[256] = {};

  constexpr Spreads() {
    for (unsigned consonants = 0; consonants < 256; ++consonants) {
      Spread& spread = byConsonants[consonants];
      std::size_t at = 0;
      for (std::uint8_t i = 0; i < 8; ++i) {
        spread.order[at++] = i;
        if ((consonants >> i & 1) != 0) {
          spread.order[at++] = 8;
          spread.order[at++] = i;
        }
      }
      spread.size = at;
      while (at < spreadStoreBytes) spread.order[at++] = 0x80;  // a zero byte
    }
  }
};

constexpr Spreads spreads{};

// The pieces of a group of characters, of which `consonants` are consonants.
template <class Isa>
char* spreadGroup(typename Isa::Group characters, std::uint32_t consonants, char* out) {
  typename Isa::Eight eights[Isa::group / 8];
  Isa::withVowels(characters, eights);
  for (std::size_t eight = 0; eight < Isa::group / 8; ++eight) {
    const Spread& spread = spreads.byConsonants[consonants >> (8 * eight) & 0xffu];
    Isa::spreadTo(out, eights[eight], spread.order);
    out += spread.size;
  }
  return out;
}

// A line of a group or more, a group at a time. The characters left at the
// end go as the line's last group, whose first ones are translated again,
// to the same bytes in the same place, so that nothing past the line is read.
template <class Isa>
char* translateGroups(const char* line, std::size_t size, char* out) {
  constexpr std::size_t group = Isa::group;
  static_assert(group <= widestGroup && group % 8 == 0);
  std::size_t at = 0;
  for (; size - at >= group; at += group) {
    const typename Isa::Group characters = Isa::load(line + at);
    out = spreadGroup<Isa>(characters, Isa::consonantsAmong(characters), out);
  }
  if (at == size) return out;
  const typename Isa::Group last = Isa::load(line + size - group);
  const std::uint32_t consonants = Isa::consonantsAmong(last);
  const std::size_t again = group - (size - at);
  const auto consonantsAgain = consonants & ((std::uint32_t{1} << again) - 1);
  out -= again + 2 * static_cast<std::size_t>(__builtin_popcount(consonantsAgain));
  return spreadGroup<Isa>(last, consonants, out);
}

// A line through Isa, or, if shorter than a group, through the table walk.
template <class Isa>
char* translate(const char* line, std::size_t size, char* out) {
  return size >= Isa::group ? translateGroups<Isa>(line, size, out) : tableWalk(line, size, out);
}

}  // namespace
// NOLINTEND(cert-dcl59-cpp,misc-definitions-in-headers)
}  // namespace xox::detail
