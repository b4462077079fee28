#pragma once

// A translation as one Line, for tests that compare whole texts: the program
// itself only ever hands a translation out a part at a time.

#include <cstddef>

#include "translation/translation.h"

namespace xox::testing {

inline Line wholeOf(JoinedPieces translation) {
  Line joined;
  char part[4096];
  for (;;) {
    const std::size_t copied = translation.copyTo(part, sizeof part);
    joined.append(part, copied);
    if (copied < sizeof part) return joined;
  }
}

}  // namespace xox::testing
