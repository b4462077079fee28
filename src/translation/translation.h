#pragma once

// The translation: every consonant is written, then a lower-case o, then the
// consonant again; every other character is copied. Pure functions only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace xox {

// A line without its terminator; one char is one byte, compared by value.
using Line = std::string;

// The consonants, despite the name: the vowels (and y, Y) are exactly what is
// not in it. Only membership matters; W stands last among the capitals.
inline constexpr std::string_view listOfVocals = "bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW";

// What one character becomes: itself, or itself, 'o' and itself again.
// Kept in a fixed four bytes and a length so that joining pieces is one
// four-byte copy each instead of a loop over a string of unknown length.
class Piece {
 public:
  constexpr Piece() = default;
  constexpr Piece(char character, bool doubled)
      : bytes_{character, doubled ? 'o' : character, character}, size_(doubled ? 3 : 1) {}

  constexpr std::size_t size() const { return size_; }
  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }
  // The piece's bytes and, after them, filler up to copySize bytes in all.
  constexpr const char* data() const { return bytes_.data(); }
  static constexpr std::size_t copySize = 4;

 private:
  std::array<char, copySize> bytes_{};
  // A whole word, not a byte: clean() sums these, and the compiler's
  // vectorised sum of byte-sized lengths runs at half the speed.
  std::uint32_t size_ = 0;
};

namespace detail {
// The piece of every byte value, worked out at compile time from
// listOfVocals, so that match() is one lookup instead of up to 40
// comparisons, and has no branch for the processor to mispredict on prose.
struct PieceTable {
  std::array<Piece, 256> pieces{};
  constexpr PieceTable() {
    for (int value = 0; value < 256; ++value) {
      const char character = static_cast<char>(value);
      pieces[static_cast<std::size_t>(value)] =
          Piece(character, listOfVocals.find(character) != std::string_view::npos);
    }
  }
};
inline constexpr PieceTable pieceTable{};
}  // namespace detail

// The piece for one character: a reference into the table, so that joining
// copies straight from it.
constexpr const Piece& match(char character) {
  return detail::pieceTable.pieces[static_cast<unsigned char>(character)];
}

// The pieces of a line, one per character, in order, looked up as the line
// is walked: nothing is stored, so nothing grows with the line but the result
// of clean(). Written out rather than as a std::views::transform, which clang
// before 15 cannot compile with this standard library, so that the sanitizer,
// fuzzing and linting builds see the same code.
class LinePieces {
 public:
  class Iterator {
   public:
    explicit Iterator(Line::const_iterator character) : character_(character) {}
    const Piece& operator*() const { return match(*character_); }
    Iterator& operator++() {
      ++character_;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    Line::const_iterator character_;
  };

  explicit LinePieces(const Line& line) : line_(line) {}
  Iterator begin() const { return Iterator(line_.begin()); }
  Iterator end() const { return Iterator(line_.end()); }

 private:
  const Line& line_;
};

inline LinePieces recursion(const Line& line) { return LinePieces(line); }

// The pieces joined end to end, with no separator. Walks them twice: once to
// size the result, once to fill it.
inline Line clean(const LinePieces& pieces) {
  std::size_t size = 0;
  for (const Piece& piece : pieces) size += piece.size();
  // Slack at the end lets every piece be copied whole, filler and all; what
  // is copied past a piece is overwritten by the next one or cut off.
  Line joined(size + Piece::copySize - 1, '\0');
  char* next = joined.data();
  for (const Piece& piece : pieces) {
    std::memcpy(next, piece.data(), Piece::copySize);
    next += piece.size();
  }
  joined.resize(size);
  return joined;
}

// The translated line.
Line ma(const Line& line);

}  // namespace xox
