#pragma once

// The vector kernels' algorithm, written once for the files that build it
// for one set of instructions each: the consonants among a group of
// characters are found with two table lookups, and each eight characters'
// pieces are made by one byte shuffle, whose order depends on which of them
// are consonants. The instruction set's type `Isa` supplies:
//   group                           characters a step, a whole number of eights;
//   Group load(at)                  a group of characters;
//   consonantsAmong(Group)          a bit for each consonant among them;
//   withVowels(Group, Eight[])      each eight of them, with the inserted vowel,
//                                   as its shuffle takes them;
//   storePieces(out, Eight, order)  their pieces, shuffled by `order` and stored
//                                   in piecesStoreBytes.
// Everything here has internal linkage, and calls only the compiler's
// builtins and intrinsics and the table walk, which is built for every
// processor, so that each kernel file keeps its own copy, built with its own
// instructions: none can stand in for another's, as an inline function
// compiled twice, once a weak symbol, could.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "translation/consonant_classes.h"

namespace xox::detail {
// NOLINTBEGIN(cert-dcl59-cpp,misc-definitions-in-headers)
namespace {

// The byte order of eight characters' pieces, taken from a vector that holds
// the characters in bytes 0 to 7 and the inserted vowel in byte 8; the
// pieces' size beside it, so that one index finds both.
struct PieceOrder {
  alignas(32) std::uint8_t order[piecesStoreBytes] = {};
  std::size_t size = 0;
};

// Indexed by which of the eight are consonants, bit i for the i-th.
struct PieceOrders {
  PieceOrder byConsonants[256] = {};

  constexpr PieceOrders() {
    for (unsigned consonants = 0; consonants < 256; ++consonants) {
      PieceOrder& pieces = byConsonants[consonants];
      std::size_t at = 0;
      for (std::uint8_t i = 0; i < 8; ++i) {
        pieces.order[at++] = i;
        if ((consonants >> i & 1) != 0) {
          pieces.order[at++] = 8;
          pieces.order[at++] = i;
        }
      }
      pieces.size = at;
      while (at < piecesStoreBytes) pieces.order[at++] = 0x80;  // a zero byte
    }
  }
};

constexpr PieceOrders pieceOrders{};

// The pieces of a group of characters, of which `consonants` are consonants.
template <class Isa>
char* translateGroup(typename Isa::Group characters, std::uint32_t consonants, char* out) {
  typename Isa::Eight eights[Isa::group / 8];
  Isa::withVowels(characters, eights);
  for (std::size_t eight = 0; eight < Isa::group / 8; ++eight) {
    const PieceOrder& pieces = pieceOrders.byConsonants[consonants >> (8 * eight) & 0xffu];
    Isa::storePieces(out, eights[eight], pieces.order);
    out += pieces.size;
  }
  return out;
}

// A line of a group or more, a group at a time. The characters left at the
// end go as the line's last group, whose first ones are translated again,
// to the same bytes in the same place, so that nothing past the line is read.
// On typed lines of 10 to 150 characters that gave AVX2 8.6 GB/s, where the
// table walk for the rest gave 6.2, and the rest copied into a group of its
// own 4.1, its load waiting for the copy's stores.
template <class Isa>
char* translateGroups(const char* line, std::size_t size, char* out) {
  constexpr std::size_t group = Isa::group;
  static_assert(group <= widestGroup && group % 8 == 0);
  std::size_t at = 0;
  for (; size - at >= group; at += group) {
    const typename Isa::Group characters = Isa::load(line + at);
    out = translateGroup<Isa>(characters, Isa::consonantsAmong(characters), out);
  }
  if (at == size) return out;
  const typename Isa::Group last = Isa::load(line + size - group);
  const std::uint32_t consonants = Isa::consonantsAmong(last);
  const std::size_t again = group - (size - at);
  const auto consonantsAgain = consonants & ((std::uint32_t{1} << again) - 1);
  out -= again + 2 * static_cast<std::size_t>(__builtin_popcount(consonantsAgain));
  return translateGroup<Isa>(last, consonants, out);
}

// A line through Isa, or, if shorter than a group, through the table walk:
// groups of sixteen and eight for those lines gave typed lines only 5 per
// cent more.
template <class Isa>
char* translate(const char* line, std::size_t size, char* out) {
  return size >= Isa::group ? translateGroups<Isa>(line, size, out) : tableWalk(line, size, out);
}

}  // namespace
// NOLINTEND(cert-dcl59-cpp,misc-definitions-in-headers)
}  // namespace xox::detail
