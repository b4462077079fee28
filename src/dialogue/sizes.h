#pragma once

// The dialogue's texts and the size of a stream's buffer, and the sizes the
// streams work out from them. Any text, with line feeds inside or not, and
// any buffer size from one character up, is one edit here.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "translation/translation.h"

namespace xox {

inline constexpr std::string_view prompt = "Write your string: "sv;
inline constexpr std::string_view label = "Translated: "sv;
// Texts as a list of lines, of any count, none included.
template <typename... Texts>
constexpr std::array<std::string_view, sizeof...(Texts)> linesOf(Texts... texts) {
  return {std::string_view(texts)...};
}
// The lines written after each line's translation: the empty line.
inline constexpr auto closingLines = linesOf(""sv);

// The characters a stream's buffer holds, a line end counting as one.
inline constexpr std::size_t streamBufferSize = 512;

namespace detail {

// The most bytes a line end takes: 13 10.
inline constexpr std::size_t maxLineEndBytes = 2;
// The bytes line input asks for in one read: a buffer's worth, and at least
// the two that the descriptors need to hand out a held 13 with the byte
// after it.
inline constexpr std::size_t readBytes = std::max<std::size_t>(streamBufferSize, 2);
// The characters of a line translated in one step: a huge line is
// translated and cut into writes a step at a time, never whole.
inline constexpr std::size_t translationStep = 4096;
// Where output is staged: a full buffer whose every character is a line
// end, a step's translation after it, and what the fixed move of a line end
// and the translation may write past what they make.
inline constexpr std::size_t stagingBytes = maxLineEndBytes * streamBufferSize +
                                            3 * translationStep +
                                            std::max(translationSlack, maxLineEndBytes);
// Where a step is translated apart, behind the staging area, when the vowel
// is a line feed: its line ends are then put as any text's are.
inline constexpr std::size_t translatedApartBytes =
    insertedVowel == '\n' ? 3 * translationStep + translationSlack : 0;

}  // namespace detail
}  // namespace xox
