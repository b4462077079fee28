#pragma once

// A translation as one Line, for tests that compare whole texts: the program
// itself only ever hands a translation out a part at a time.

#include <cstddef>
#include <string>
#include <string_view>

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

// A translation as the tests spell it, each '*' standing for the vowel the
// program puts between a consonant and its copy: "H*Hel*ll*lo" for Hello.
inline Line spelled(std::string_view withStars) {
  Line line(withStars);
  for (char& character : line) {
    if (character == '*') character = insertedVowel;
  }
  return line;
}

}  // namespace xox::testing
