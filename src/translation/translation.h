#pragma once

// The translation: every consonant is written, then a lower-case o, then the
// consonant again; every other character is copied. Pure functions only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ranges>
#include <string>
#include <string_view>

namespace xox {

// A line without its terminator; one char is one byte, compared by value.
using Line = std::string;

// The consonants, despite the name: the vowels (and y, Y) are exactly what is
// not in it. Only membership matters; W stands last among the capitals.
inline constexpr std::string_view listOfVocals = "bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW";

// What one character becomes: itself, or itself, 'o' and itself again.
// Kept as three bytes and a length so that joining pieces is a fixed-size
// copy instead of a loop over a string of unknown length.
class Piece {
 public:
  constexpr Piece() = default;
  constexpr Piece(char character, bool doubled)
      : bytes_{character, doubled ? 'o' : character, character}, size_(doubled ? 3 : 1) {}

  constexpr std::size_t size() const { return size_; }
  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }
  // All three bytes, of which only the first size() count.
  constexpr const char* data() const { return bytes_.data(); }

 private:
  std::array<char, 3> bytes_{};
  std::uint8_t size_ = 0;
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

// The pieces of a line, one per character, in order. Lazy: it walks the line
// when iterated, so nothing grows with the line but the result of clean().
// match goes in as a lambda, not as its address, so that it is inlined
// instead of called through a pointer for every character.
inline auto recursion(const Line& line) {
  return line |
         std::views::transform([](char character) -> const Piece& { return match(character); });
}

// The pieces joined end to end, with no separator.
template <std::ranges::forward_range Pieces>
Line clean(Pieces&& pieces) {
  std::size_t size = 0;
  for (const Piece& piece : pieces) size += piece.size();
  // Two bytes of slack let every piece be copied as a whole three bytes; the
  // bytes past a one-byte piece are overwritten by the next piece or cut off.
  Line joined(size + 2, '\0');
  char* next = joined.data();
  for (const Piece& piece : pieces) {
    std::memcpy(next, piece.data(), 3);
    next += piece.size();
  }
  joined.resize(size);
  return joined;
}

// The translated line.
Line ma(const Line& line);

}  // namespace xox
