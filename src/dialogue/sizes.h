#pragma once

// The dialogue's texts and the output buffer's size, and every size that
// writing them fast rests on, worked out from them here when compiled, by
// the rules the kernels set (translation/kernel_sizes.h): a longer text or
// a larger or smaller buffer changes the sizes below, not the way the
// program takes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "translation/kernels.h"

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

// ---- Lines translated together: the closing lines and the label framing each ----

// Where the frame is kept, and how far past its limit a translation of
// lines in it may write.
using DialogueFrame = LineFrameTexts<closingBytes, label.size()>;
inline constexpr std::size_t framedLinesRunOn = linesRunOn(closingBytes, label.size());

// ---- The output stream's buffer ----

// The closing lines prepared as they leave, moved whole in sixteens.
inline constexpr std::size_t preparedLinesBytes = roundUp(closingBytes, 16);
// The most bytes a full buffer takes, every character a line end.
inline constexpr std::size_t fullBufferBytes = maxLineEndBytes * streamBufferSize;
// What anything that writes into the buffer may run on with past it.
inline constexpr std::size_t spareTailBytes =
    std::max({translationRunOn, framedLinesRunOn, preparedLinesBytes});
// A buffer held, and what runs on past it.
inline constexpr std::size_t oneBufferBytes = fullBufferBytes + spareTailBytes;
// The room of the full buffers that lines translated together may go on
// past before they are written.
inline constexpr std::size_t fullBuffersBytes = fullBuffersCapacity * fullBufferBytes;
inline constexpr std::size_t outputBufferBytes = oneBufferBytes + fullBuffersBytes;

// ---- Line input's buffer ----

// Room for the start of a line shorter than a read, a read after it, and
// what translating whole lines reads past them.
inline constexpr std::size_t inputBufferBytes = 2 * streamBufferSize + linesOverread;
// The bytes whose line feeds one map marks: what one read brings.
inline constexpr std::size_t lineFeedMapBytes = roundUp(streamBufferSize, 64);

}  // namespace detail
}  // namespace xox
