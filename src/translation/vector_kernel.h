#pragma once

// The vector kernels' algorithm, written once for the files that build it
// for one instruction set each: the consonants among a group of characters
// are found with two table lookups, and each eight characters' pieces made
// by one byte shuffle, chosen by which of them are consonants. `Isa` supplies:
//   group                           characters a step, a whole number of eights;
//   Group load(at), loadEight(at)   a group of characters, or eight;
//   consonantsAmong(Group)          a bit for each consonant among them;
//   withVowels(Group, Eight[])      each eight, with the inserted vowel, as its
//                                   shuffle takes them;
//   storePieces(out, Eight, order)  their pieces, shuffled by `order`, in one
//                                   store of piecesStoreBytes.
// All of it has internal linkage, so that each kernel file keeps its own
// copy, built with its own instructions, which no other can stand in for.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "translation/consonant_classes.h"

namespace xox::detail {
// NOLINTBEGIN(cert-dcl59-cpp,misc-definitions-in-headers)
namespace {

// The byte order of eight characters' pieces, from a vector with the
// characters in bytes 0 to 7 and the inserted vowel in byte 8, and beside it
// their size, so that one index finds both.
struct PieceOrder {
  alignas(32) std::uint8_t order[piecesStoreBytes] = {};
  std::size_t size = 0;
};

// By which of the eight are consonants, bit i for the i-th.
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

// Where the pieces of a group begin when its first `skipped` characters
// (consonants among `consonants`) were translated already: they are made
// again, to the same bytes in the same place.
inline char* backOver(char* out, std::uint32_t consonants, std::size_t skipped) {
  const std::uint32_t again = consonants & ((std::uint32_t{1} << skipped) - 1);
  return out - skipped - 2 * static_cast<std::size_t>(__builtin_popcount(again));
}

// The pieces of the eight characters from `at`, of which the first
// `skipped` were translated already.
template <class Isa>
char* translateEight(const char* at, std::size_t skipped, char* out) {
  const typename Isa::Group characters = Isa::loadEight(at);
  const std::uint32_t consonants = Isa::consonantsAmong(characters) & 0xffu;
  out = backOver(out, consonants, skipped);
  typename Isa::Eight eights[Isa::group / 8];
  Isa::withVowels(characters, eights);
  const PieceOrder& pieces = pieceOrders.byConsonants[consonants];
  Isa::storePieces(out, eights[0], pieces.order);
  return out + pieces.size;
}

// A line a group at a time, then its rest as one more group, or as one eight
// if it is no more; a line shorter than a group eight at a time, and one
// shorter than eight by the table walk. The last group or eight overlaps the
// one before, so nothing past the line is read. Whole program, bench prose
// (lines of 10 to 150 characters): 5.79 instructions a byte, where the last
// group alone and the table walk below a group gave 5.91, and eights for
// every rest 6.11. On typed lines the overlapped group gave AVX2 8.6 GB/s,
// the table walk for the rest 6.2, and the rest copied into a group of its
// own 4.1, its load waiting for the copy's stores.
template <class Isa>
char* translate(const char* line, std::size_t size, char* out) {
  constexpr std::size_t group = Isa::group;
  static_assert(group <= widestGroup && group % 8 == 0);
  std::size_t at = 0;
  if (size < group) {
    if (size < 8) return tableWalk(line, size, out);
    for (; size - at >= 8; at += 8) out = translateEight<Isa>(line + at, 0, out);
  } else {
    for (; size - at >= group; at += group) {
      const typename Isa::Group characters = Isa::load(line + at);
      out = translateGroup<Isa>(characters, Isa::consonantsAmong(characters), out);
    }
    if (size - at > 8) {
      const typename Isa::Group last = Isa::load(line + size - group);
      const std::uint32_t consonants = Isa::consonantsAmong(last);
      return translateGroup<Isa>(last, consonants, backOver(out, consonants, group - (size - at)));
    }
  }
  if (at == size) return out;
  return translateEight<Isa>(line + size - 8, 8 - (size - at), out);
}

}  // namespace
// NOLINTEND(cert-dcl59-cpp,misc-definitions-in-headers)
}  // namespace xox::detail
