#pragma once

// The dialogue's texts and the output buffer's size, and every size that
// writing them fast rests on, worked out from them here when compiled: a
// longer text or a larger buffer changes the sizes below, not the way the
// program takes. Where a limit remains, it is checked here, naming the text
// that passes it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace xox {

inline constexpr std::string_view prompt = "Write your string: ";
inline constexpr std::string_view label = "Translated: ";
// What follows a translation, with nothing read between them: its line end,
// the empty line and the next cycle's prompt.
inline constexpr std::array<std::string_view, 3> closingLines = {"", "", prompt};

// The characters a stream's buffer holds, a line end counting as one.
inline constexpr std::size_t streamBufferSize = 512;

namespace detail {

constexpr std::size_t roundUp(std::size_t size, std::size_t step) {
  return (size + step - 1) / step * step;
}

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

// ---- The translation's kernels ----

// The most characters a kernel sorts at once (AVX2's 32 bytes), and the
// bytes that one store of a spread eight writes for at most 24 made.
inline constexpr std::size_t kernelGroup = 32;
inline constexpr std::size_t spreadStoreBytes = 32;
// How far past its room a line's translation may write: a group begun while
// the room is not yet full makes three bytes a character, and its last
// store reaches past its last piece.
inline constexpr std::size_t translationRunOn = 3 * kernelGroup + spreadStoreBytes - 24;
// How far past a text of whole lines a kernel reads: its last group begins
// at the last line's start.
inline constexpr std::size_t linesOverread = kernelGroup;

// ---- Lines translated together: the frame that stands for a line feed ----

// The label ahead of a line, moved whole in sixteens, and the closing lines
// and the label between two lines, moved whole in vectors of up to 32 bytes.
inline constexpr std::size_t frameBeforeBytes = roundUp(label.size(), 16);
inline constexpr std::size_t frameBetweenBytes = roundUp(closingBytes + label.size(), 32);
// The frame's texts: the closing lines, then the label, with room for both
// moves from where they begin.
inline constexpr std::size_t frameTextBytes =
    std::max(frameBetweenBytes, closingBytes + frameBeforeBytes);
// How far past the limit lines together may write: the label begun short of
// it and a group after it, or a move of both texts begun short of it.
inline constexpr std::size_t linesRunOn =
    std::max(frameBeforeBytes + translationRunOn, frameBetweenBytes);
// The least room a buffer leaves for lines together, so that none fills
// before the translation looks again: a frame and what runs on past it.
inline constexpr std::size_t linesLeastRoom = frameBetweenBytes + linesRunOn;
static_assert(linesLeastRoom <= streamBufferSize,
              "the prompt and the label are too long to translate lines together in a buffer "
              "of streamBufferSize characters: make the buffer larger");

// ---- The output stream's buffer ----

// The closing lines prepared as they leave, moved whole in sixteens.
inline constexpr std::size_t preparedLinesBytes = roundUp(closingBytes, 16);
// The most bytes a full buffer takes, every character a line end.
inline constexpr std::size_t fullBufferBytes = maxLineEndBytes * streamBufferSize;
// What anything that writes into the buffer may run on with past it.
inline constexpr std::size_t spareTailBytes =
    std::max({translationRunOn, linesRunOn, preparedLinesBytes});
// A buffer held, and what runs on past it.
inline constexpr std::size_t oneBufferBytes = fullBufferBytes + spareTailBytes;
// The full buffers that lines translated together may go on past before
// they are written, and the room they take.
inline constexpr std::size_t fullBuffersCapacity = 16;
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
