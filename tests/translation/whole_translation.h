#pragma once

// A translation as one Line, for tests that compare whole texts: the program
// itself only ever hands a translation out a part at a time.

#include <cstddef>

#include "translation/translation.h"

namespace xox::testing {

inline Line wholeOf(JoinedPieces translation) {
  constexpr std::size_t room = 4096;
  Line joined;
  char part[room + JoinedPieces::runOn];
  for (;;) {
    const std::size_t copied = translation.copyTo(part, room);
    joined.append(part, copied);
    if (copied < room) return joined;
  }
}

}  // namespace xox::testing
