#include "translation/translation.h"

#include <algorithm>
#include <cstring>

namespace xox {

std::size_t JoinedPieces::copyTo(char* out, std::size_t room) {
  char* next = out;
  char* const stop = out + room;
  while (cut_ < cutEnd_ && next < stop) *next++ = *cut_++;
  const char* character = line_.data();
  const char* const lineEnd = character + line_.size();
  // As many whole pieces as surely fit with room for a four-byte move, each
  // copied as one, with a single count to watch and no branch on the piece;
  // then again for the room that is left, until it is too small.
  for (;;) {
    const auto left = static_cast<std::size_t>(stop - next);
    const std::size_t sureToFit =
        std::min(left > 0 ? (left - 1) / 3 : 0, static_cast<std::size_t>(lineEnd - character));
    if (sureToFit == 0) break;
    const auto copyPiece = [&next](char of) {
      const std::array<char, 4>& entry = detail::entryFor(of);
      std::memcpy(next, entry.data(), entry.size());
      next += entry[detail::PieceTable::sizeAt];
    };
    // Four at a time: the loop's own count and jump cost as much as a piece.
    const char* const end = character + sureToFit;
    for (; end - character >= 4; character += 4) {
      copyPiece(character[0]);
      copyPiece(character[1]);
      copyPiece(character[2]);
      copyPiece(character[3]);
    }
    for (; character != end; ++character) copyPiece(*character);
  }
  // The last few bytes of room, piece by piece, the last one cut if need be.
  while (character < lineEnd && next < stop) {
    const std::string_view piece = match(*character++);
    const std::size_t taken = std::min(piece.size(), static_cast<std::size_t>(stop - next));
    for (std::size_t i = 0; i < taken; ++i) *next++ = piece[i];
    cut_ = piece.data() + taken;
    cutEnd_ = piece.data() + piece.size();
  }
  line_.remove_prefix(static_cast<std::size_t>(character - line_.data()));
  return static_cast<std::size_t>(next - out);
}

}  // namespace xox
