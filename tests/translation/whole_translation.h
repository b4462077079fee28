#pragma once

// A translation as one Line, for tests that compare whole texts.

#include <cstddef>
#include <string>
#include <string_view>

#include "translation/translation.h"

namespace xox::testing {

// `line`'s translation through ma.
inline Line translated(std::string_view line) {
  Line out(3 * line.size() + translationSlack, '\0');
  out.resize(static_cast<std::size_t>(ma(line, out.data()) - out.data()));
  return out;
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
