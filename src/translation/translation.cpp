#include "translation/translation.h"

#include <cstring>

namespace xox {

std::size_t JoinedPieces::copyPiecesTo(char* out, std::size_t room) {
  const char* const characters = line_.data();
  const std::size_t size = line_.size();
  std::size_t taken = 0;
  std::size_t made = 0;
  // Each piece is copied as one four-byte move, of which the next piece
  // overwrites what is not its own: the last one reaches a byte past the
  // largest piece, well inside the run-on.
  const auto copyPiece = [&](char of) {
    const std::size_t index = detail::indexOf(of);
    std::memcpy(out + made, detail::pieceTable.entries[index].data(), 4);
    made += detail::pieceTable.sizes[index];
  };
  // When the rest of the line surely fits, all of it eight at a time, with
  // no count to watch but the line's. Sizes, not end pointers: a view may be
  // of any length, and no sum here may wrap.
  if (size < room / 3) {
    for (; size - taken >= 8; taken += 8) {
      for (std::size_t i = 0; i < 8; ++i) copyPiece(characters[taken + i]);
    }
  }
  for (; taken < size && made < room; ++taken) copyPiece(characters[taken]);
  line_.remove_prefix(taken);
  return made;
}

namespace detail {

Bulk tableWalkOnly(const char* /*line*/, std::size_t /*size*/, char* /*out*/,
                   std::size_t /*room*/) {
  return {};
}

std::size_t pastLastLineFeedBytewise(const char* bytes, std::size_t size) {
  while (size > 0 && bytes[size - 1] != '\n') --size;
  return size;
}

}  // namespace detail

}  // namespace xox
