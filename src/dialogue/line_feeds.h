#pragma once

// Where the line feeds are among the bytes one read brought, a bit for each
// byte, so that line input finds each line's end in a word or two instead of
// searching the bytes again for every line. Marked only when a line is first
// looked for among them: lines taken whole together need only the last line
// feed, which the translation's kernels find.

#include <array>
#include <cstddef>
#include <cstdint>

#include "dialogue/sizes.h"

namespace xox::detail {

// Bit i % 64 of word i / 64 stands for byte i.
using LineFeedMap = std::array<std::uint64_t, lineFeedMapBytes / 64>;

// Sets in `map` the bit of every line feed among the first `size` bytes of
// `bytes` (at most lineFeedMapBytes), and clears every other bit. Reads no
// byte beyond `size`.
void markLineFeeds(const char* bytes, std::size_t size, LineFeedMap& map);

}  // namespace xox::detail
