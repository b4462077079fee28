#pragma once

// The dialogue's texts and the output buffer's size, and the sizes the
// streams work out from them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "translation/translation.h"

namespace xox {

inline constexpr std::string_view prompt = "Write your string: ";
inline constexpr std::string_view label = "Translated: ";
// What follows a translation, with nothing read between them: its line end,
// the empty line and the next cycle's prompt.
inline constexpr std::array<std::string_view, 3> closingLines = {"", "", prompt};

// The characters a stream's buffer holds, a line end counting as one.
inline constexpr std::size_t streamBufferSize = 512;

namespace detail {

// The most bytes a line end takes: 13 10.
inline constexpr std::size_t maxLineEndBytes = 2;

// The closing lines' characters, a line end counting as one, and the most
// bytes they take.
inline constexpr std::size_t closingCharacters = [] {
  std::size_t characters = 0;
  for (std::string_view line : closingLines) characters += line.size() + 1;
  return characters;
}();
inline constexpr std::size_t closingBytes = [] {
  std::size_t bytes = 0;
  for (std::string_view line : closingLines) bytes += line.size() + maxLineEndBytes;
  return bytes;
}();

// merge: stand-ins for the sizes that lines translated together set.
constexpr std::size_t roundUp(std::size_t size, std::size_t step) {
  return (size + step - 1) / step * step;
}
// How far past its room a text made as it is written may write: the last
// piece begun, and what the translation writes past its end.
inline constexpr std::size_t translationRunOn = 2 + translationSlack;
// The closing lines prepared as they leave, moved whole in sixteens.
inline constexpr std::size_t preparedLinesBytes = roundUp(closingBytes, 16);
// A buffer whose every character is a line end, and what runs on past it.
inline constexpr std::size_t outputBufferBytes =
    maxLineEndBytes * streamBufferSize + std::max(translationRunOn, preparedLinesBytes);
// Room for the start of a line shorter than a read, and a read after it.
inline constexpr std::size_t inputBufferBytes = 2 * streamBufferSize;
// The bytes whose line feeds one map marks: what one read brings.
inline constexpr std::size_t lineFeedMapBytes = roundUp(streamBufferSize, 64);

}  // namespace detail
}  // namespace xox
