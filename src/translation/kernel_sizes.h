#pragma once

// The sizes that the kernels' own steps set, and the rules by which the
// sizes of lines translated together follow from the texts that frame them:
// whoever holds the texts and the buffers (the dialogue) works its sizes out
// with these, so that the kernels never need to know the texts.

#include <algorithm>
#include <cstddef>

namespace xox::detail {

constexpr std::size_t roundUp(std::size_t size, std::size_t step) {
  return (size + step - 1) / step * step;
}

// The most characters a kernel sorts at once (AVX2's 32 bytes), and the
// bytes that one store of a spread eight writes for at most 24 made.
inline constexpr std::size_t kernelGroup = 32;
inline constexpr std::size_t spreadStoreBytes = 32;
// How far past its room a line's translation may write: a group begun while
// the room is not yet full makes three bytes a character, and its last
// store reaches past its last piece.
inline constexpr std::size_t translationRunOn = 3 * kernelGroup + spreadStoreBytes - 24;
// How far past a text of whole lines a kernel reads: it loads a whole group
// from a place short of the text's end, so as far as a group less one byte.
inline constexpr std::size_t linesOverread = kernelGroup;

// ---- Lines translated together: the frame that stands for a line feed ----

// A kernel moves a frame's text in whole steps of the widest vector, at
// least one, so that the first step needs no test: the bytes a move of
// `bytes` writes, and reads from where the text begins.
inline constexpr std::size_t frameMoveStep = 32;
constexpr std::size_t frameMoveBytes(std::size_t bytes) {
  return std::max(roundUp(bytes, frameMoveStep), frameMoveStep);
}

// The bytes a frame's texts are held in, for closing lines (`after`) of at
// most `afterBytes` and a label (`before`) of at most `beforeBytes`: `after`,
// then `before`, with room for the move of both from where `after` begins,
// and for the move of `before` alone from where it begins.
constexpr std::size_t frameTextBytes(std::size_t afterBytes, std::size_t beforeBytes) {
  return std::max(frameMoveBytes(afterBytes + beforeBytes),
                  afterBytes + frameMoveBytes(beforeBytes));
}

// How far past its limit a translation of lines may write, for the same
// texts: `before` begun short of the limit and a line's group after it, or
// the move of both texts begun short of it.
constexpr std::size_t linesRunOn(std::size_t afterBytes, std::size_t beforeBytes) {
  return std::max(frameMoveBytes(beforeBytes) + translationRunOn,
                  frameMoveBytes(afterBytes + beforeBytes));
}

// The least buffer, in characters, in which a translation of lines in the
// same texts finds no more than one buffer filled each time it looks at its
// limit: what it makes between two looks is at most a move of both texts,
// or `before` and a line's group, and their run-on. Such a frame takes a loop
// that records one buffer a look, as the dialogue's own texts do.
constexpr std::size_t leastBufferFilledOnceALook(std::size_t afterBytes,
                                                 std::size_t beforeBytes) {
  return frameMoveBytes(afterBytes + beforeBytes) + linesRunOn(afterBytes, beforeBytes);
}

// The most full buffers that one translation of lines records before it must
// hand them over.
inline constexpr std::size_t fullBuffersCapacity = 16;

}  // namespace xox::detail
