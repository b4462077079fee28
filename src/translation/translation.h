#pragma once

// The translation: every consonant is written, then insertedVowel (a
// lower-case o), then the consonant again; every other character is copied.
// Pure functions only.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "translation/kernels.h"

namespace xox {

// A line without its terminator; one char is one byte, compared by value.
using Line = std::string;

// The consonants, despite the name: the vowels (and y, Y) are exactly what is
// not in it. Only membership matters; W stands last among the capitals.
inline constexpr std::string_view listOfVocals = "bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW";
// What stands between a consonant and its copy: the piece table and every
// vector kernel take it from here.
inline constexpr char insertedVowel = 'o';

namespace detail {
// Every byte value's piece, worked out at compile time from listOfVocals so
// that match() is one lookup instead of up to 40 comparisons. An entry holds
// the character, insertedVowel and the character, of which a consonant's
// piece uses all three and any other byte's only the first, and a fourth
// byte that no piece uses: joining copies each piece as one four-byte move,
// whose unused bytes the next piece overwrites. The sizes stand apart, each
// a whole word, so that joining adds one to its position straight from the
// table.
struct PieceTable {
  std::array<std::array<char, 4>, 256> entries{};
  std::array<std::size_t, 256> sizes{};
  constexpr PieceTable() {
    for (std::size_t value = 0; value < 256; ++value) {
      const char character = static_cast<char>(value);
      const bool doubled = listOfVocals.find(character) != std::string_view::npos;
      entries[value] = {character, insertedVowel, character, '\0'};
      sizes[value] = doubled ? 3 : 1;
    }
  }
};
inline constexpr PieceTable pieceTable{};

constexpr std::size_t indexOf(char character) { return static_cast<unsigned char>(character); }
}  // namespace detail

// What one character becomes: itself, or itself, insertedVowel and itself again. A view
// into a table that lives as long as the program.
constexpr std::string_view match(char character) {
  const std::size_t index = detail::indexOf(character);
  return {detail::pieceTable.entries[index].data(), detail::pieceTable.sizes[index]};
}

// The pieces of a line, one per character, in order, looked up as the line
// is walked: nothing is stored, so nothing grows with the line. Written out
// rather than as a std::views::transform, which clang before 15 cannot compile
// with this standard library, so that the sanitizer, fuzzing and linting
// builds see the same code.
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

// The pieces joined end to end, with no separator, handed out a part at a
// time: the whole result never has to exist at once, so a line costs no
// memory beyond its own, and whoever takes the parts can stop after any of
// them.
class JoinedPieces {
 public:
  // How far past its room a part may be written.
  static constexpr std::size_t runOn = detail::translationRunOn;

  // The bulk of the line goes through `kernel`, the rest through the table
  // walk; every kernel gives the same bytes.
  explicit JoinedPieces(const LinePieces& pieces,
                        detail::BulkTranslator kernel = detail::fastest.translate)
      : line_(pieces.line()), kernel_(kernel) {}

  // Copies the next pieces of the result to `out` while what it has copied
  // is short of `room`, and returns how many bytes they take: fewer than
  // `room` only at the end. The last pieces may run on past the room, and
  // bytes as far as `runOn` past it may be written over. A piece is never
  // cut, so nothing of one is left over for the next call. Inline, for the
  // way most lines take: the kernel makes all of the part.
  std::size_t copyTo(char* out, std::size_t room) {
    const detail::Bulk bulk = kernel_(line_.data(), line_.size(), out, room);
    line_.remove_prefix(bulk.taken);
    if (line_.empty() || bulk.made >= room) return bulk.made;
    return bulk.made + copyPiecesTo(out + bulk.made, room - bulk.made);
  }

 private:
  // The same, piece by piece through the table: for what the kernel leaves.
  std::size_t copyPiecesTo(char* out, std::size_t room);

  std::string_view line_;  // the characters whose pieces are still to come
  detail::BulkTranslator kernel_;
};

inline JoinedPieces clean(const LinePieces& pieces) { return JoinedPieces(pieces); }

// The translated line, handed out a part at a time.
inline JoinedPieces ma(std::string_view line) { return clean(recursion(line)); }

// merge: stand-in until the kernels' pure translation lands.
inline constexpr std::size_t translationSlack = 128;
inline char* ma(std::string_view line, char* out) {
  for (const char character : line) {
    const std::string_view piece = match(character);
    out = std::copy(piece.begin(), piece.end(), out);
  }
  return out;
}

}  // namespace xox
