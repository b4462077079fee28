#pragma once

// The translation: every consonant is written, then insertedVowel, then the
// consonant again; every other character is copied. Pure functions only.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "translation/kernels.h"

namespace xox {

// A line without its terminator; one char is one byte, compared by value.
using Line = std::string;

// Texts are ""sv literals, so that a byte 0 inside one is part of it.
using std::string_view_literals::operator""sv;

// The consonants, despite the name: the vowels (and y, Y) are exactly what is
// not in it. Only membership matters; W stands last among the capitals.
inline constexpr std::string_view listOfVocals = "bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW"sv;
// What stands between a consonant and its copy.
inline constexpr char insertedVowel = 'o';

namespace detail {
// Every byte value's piece, worked out when compiled, so that match() is one
// lookup instead of up to 40 comparisons. An entry holds the character,
// insertedVowel and the character again (a consonant's piece is all three,
// any other's the first), and a spare fourth byte, so that the table walk
// copies every piece as one four-byte move.
struct PieceTable {
  std::array<std::array<char, 4>, 256> entries{};
  std::array<std::size_t, 256> sizes{};
  constexpr PieceTable() {
    for (std::size_t value = 0; value < 256; ++value) {
      const char character = static_cast<char>(value);
      entries[value] = {character, insertedVowel, character, '\0'};
      sizes[value] = listOfVocals.find(character) != std::string_view::npos ? 3 : 1;
    }
  }
};
inline constexpr PieceTable pieceTable{};
}  // namespace detail

// What one character becomes: itself, or itself, insertedVowel and itself
// again; a view into a table that lives as long as the program.
constexpr std::string_view match(char character) {
  const auto index = static_cast<unsigned char>(character);
  return {detail::pieceTable.entries[index].data(), detail::pieceTable.sizes[index]};
}

// The pieces of a line, one per character, in order, looked up as the line
// is walked: nothing grows with the line. Not a std::views::transform, which
// clang before 15 cannot compile with this standard library.
class LinePieces {
 public:
  class Iterator {
   public:
    explicit Iterator(const char* character) : character_(character) {}
    std::string_view operator*() const { return match(*character_); }
    Iterator& operator++() {
      ++character_;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const char* character_;
  };

  explicit LinePieces(std::string_view line) : line_(line) {}
  Iterator begin() const { return Iterator(line_.data()); }
  Iterator end() const { return Iterator(line_.data() + line_.size()); }
  std::string_view line() const { return line_; }

 private:
  std::string_view line_;
};

inline LinePieces recursion(std::string_view line) { return LinePieces(line); }

// How far past the end of a translation `clean` may write: a kernel stores
// the pieces of eight characters, at least eight bytes, in one store.
inline constexpr std::size_t translationSlack = detail::piecesStoreBytes - 8;

// The pieces joined end to end into `out`, which has room for three bytes a
// character and translationSlack more, by the fastest kernel; returns where
// the translation ends. Up to translationSlack bytes past it may be written.
inline char* clean(const LinePieces& pieces, char* out) {
  return detail::fastest.translate(pieces.line().data(), pieces.line().size(), out);
}

// The translated line, to `out` as `clean` takes it.
inline char* ma(std::string_view line, char* out) { return clean(recursion(line), out); }

}  // namespace xox
