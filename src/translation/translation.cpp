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
  // Whole pieces, each as one four-byte move, while four bytes fit.
  while (character < lineEnd && stop - next >= static_cast<std::ptrdiff_t>(detail::pieceStride)) {
    const std::string_view piece = match(*character++);
    std::memcpy(next, piece.data(), detail::pieceStride);
    next += piece.size();
  }
  // The last few bytes of room, piece by piece, the last one cut if need be.
  while (character < lineEnd && next < stop) {
    const std::string_view piece = match(*character++);
    const std::size_t taken = std::min(piece.size(), static_cast<std::size_t>(stop - next));
    std::memcpy(next, piece.data(), taken);
    next += taken;
    cut_ = piece.data() + taken;
    cutEnd_ = piece.data() + piece.size();
  }
  line_.remove_prefix(static_cast<std::size_t>(character - line_.data()));
  return static_cast<std::size_t>(next - out);
}

Line JoinedPieces::whole() {
  Line joined;
  char part[4096];
  while (const std::size_t copied = copyTo(part, sizeof part)) {
    joined.append(part, copied);
    if (copied < sizeof part) break;
  }
  return joined;
}

}  // namespace xox
