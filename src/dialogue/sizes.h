#pragma once

// The dialogue's texts, the size of a stream's buffer, and the sizes the
// streams work out from them. Any text, and any buffer size from one
// character up, is one edit here.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "translation/translation.h"

namespace xox {

inline constexpr std::string_view prompt = "Write your string: "sv;
inline constexpr std::string_view label = "Translated: "sv;
// A list of lines, of any count, none included.
template <typename... Texts>
constexpr std::array<std::string_view, sizeof...(Texts)> linesOf(Texts... texts) {
  return {std::string_view(texts)...};
}
// Written after each line's translation.
inline constexpr auto closingLines = linesOf(""sv);

// The characters a stream's buffer holds, a line end counting as one.
inline constexpr std::size_t streamBufferSize = 512;

namespace detail {

// The most bytes a line end takes: 13 10.
inline constexpr std::size_t maxLineEndBytes = 2;
// What line input asks for in one read: a buffer's worth, and at least the
// two the descriptors need to hand out a held 13 with the byte after it.
inline constexpr std::size_t readBytes = std::max<std::size_t>(streamBufferSize, 2);
// A huge line is translated and cut into writes a step at a time.
inline constexpr std::size_t translationStep = 4096;
// Where output is staged: a full buffer of line ends, a step's translation
// after it, and what a line end's fixed move and the translation may write
// past their end.
inline constexpr std::size_t stagingBytes = maxLineEndBytes * streamBufferSize +
                                            3 * translationStep +
                                            std::max(translationSlack, maxLineEndBytes);
// Behind the staging area, where a step is translated apart when the vowel
// is a line feed, so that its line ends are put as any text's.
inline constexpr std::size_t translatedApartBytes =
    insertedVowel == '\n' ? 3 * translationStep + translationSlack : 0;

}  // namespace detail
}  // namespace xox
