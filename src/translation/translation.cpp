#include "translation/translation.h"

#include <algorithm>
#include <cstring>

namespace xox {

std::size_t JoinedPieces::copyPiecesTo(char* out, std::size_t room) {
  char* next = out;
  char* const stop = out + room;
  const auto roomLeft = [&] { return static_cast<std::size_t>(stop - next); };
  // Sizes, not an end pointer: a view may be of any length, and no sum here
  // may wrap.
  const char* character = line_.data();
  std::size_t left = line_.size();
  const auto copyPiece = [&next](char of) {
    const std::size_t index = detail::indexOf(of);
    std::memcpy(next, detail::pieceTable.entries[index].data(), 4);
    next += detail::pieceTable.sizes[index];
  };
  // Each piece is copied as one four-byte move, of which the next piece
  // overwrites what is not its own, so the moves must stay within the room.
  // First, when the rest of the line surely fits, all of it with no count to
  // watch but the line's.
  if (left < roomLeft() / 3) {
    for (; left >= 8; left -= 8, character += 8) {
      for (int i = 0; i < 8; ++i) copyPiece(character[i]);
    }
    for (; left > 0; --left) copyPiece(*character++);
  }
  // Otherwise four pieces at a time while the room holds four whole ones and
  // the last move; then one at a time while it holds the move.
  constexpr std::size_t roomForFour = 3 * 3 + 4;
  for (; left >= 4 && roomLeft() >= roomForFour; left -= 4, character += 4) {
    copyPiece(character[0]);
    copyPiece(character[1]);
    copyPiece(character[2]);
    copyPiece(character[3]);
  }
  for (; left > 0 && roomLeft() >= 4; --left) copyPiece(*character++);
  // The last few bytes of room, piece by piece, the last one cut if need be.
  for (; left > 0 && next < stop; --left) {
    const std::string_view piece = match(*character++);
    const std::size_t taken = std::min(piece.size(), roomLeft());
    // By hand: a call to copy at most three bytes costs more than they do.
    next[0] = piece[0];
    if (taken > 1) next[1] = piece[1];
    if (taken > 2) next[2] = piece[2];
    next += taken;
    cut_ = piece.data() + taken;
    cutEnd_ = piece.data() + piece.size();
  }
  line_.remove_prefix(line_.size() - left);
  return static_cast<std::size_t>(next - out);
}

}  // namespace xox
