#pragma once

// A set of consonants as the vector kernels look it up: two 16-entry tables,
// by a byte's low four bits and by its high four, whose entries share a bit
// exactly when the byte is a consonant. A byte shuffle looks up sixteen bytes
// at once in each, and gives 0 for any byte from 128 up: a set that holds
// one is for the table walk.

#include <cstdint>
#include <string_view>

#include "translation/translation.h"

namespace xox::detail {
// A copy for each file that includes it, which no other can link to.
// NOLINTBEGIN(cert-dcl59-cpp,misc-definitions-in-headers)
namespace {

struct ConsonantClasses {
  alignas(16) std::uint8_t byLowBits[16] = {};
  alignas(16) std::uint8_t byHighBits[16] = {};
  bool expressible = true;

  // Whether a byte shuffle by these tables finds `value` a consonant.
  constexpr bool consonant(unsigned value) const {
    return value < 128 && (byLowBits[value & 15] & byHighBits[value >> 4]) != 0;
  }
};

// Each of the high-nibble rows 0 to 7 has a bit of its own; a low nibble's
// entry holds the rows where it makes a consonant.
constexpr ConsonantClasses consonantClassesOf(std::string_view consonants) {
  ConsonantClasses classes;
  for (unsigned row = 0; row < 8; ++row) {
    classes.byHighBits[row] = static_cast<std::uint8_t>(1 << row);
  }
  for (const char character : consonants) {
    const auto value = static_cast<unsigned char>(character);
    if (value >= 128) {
      classes.expressible = false;
      continue;
    }
    classes.byLowBits[value & 15] |= static_cast<std::uint8_t>(1 << (value >> 4));
  }
  return classes;
}

constexpr ConsonantClasses consonantClasses = consonantClassesOf(listOfVocals);

constexpr bool classesMatchTheList() {
  for (unsigned value = 0; value < 256; ++value) {
    if (consonantClasses.consonant(value) != (match(static_cast<char>(value)).size() == 3)) {
      return false;
    }
  }
  return true;
}
static_assert(!consonantClasses.expressible || classesMatchTheList());

}  // namespace
// NOLINTEND(cert-dcl59-cpp,misc-definitions-in-headers)
}  // namespace xox::detail
