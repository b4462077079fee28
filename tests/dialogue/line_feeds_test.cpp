#include "dialogue/line_feeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "translation/kernels.h"

namespace xox::detail {
namespace {

constexpr std::uint64_t allSet = ~std::uint64_t{0};

// Every byte value but the line feed, one after another from `first`.
char notALineFeed(std::size_t first) {
  const auto value = static_cast<unsigned char>(first % 255);
  return static_cast<char>(value < '\n' ? value : value + 1);
}

// The map of `bytes`, made over a map with every bit set, so that a bit
// left alone shows.
LineFeedMap markedBy(const char* bytes, std::size_t size) {
  LineFeedMap map;
  map.fill(allSet);
  markLineFeeds(bytes, size, map);
  return map;
}

// Bit i % 64 of word i / 64 for byte i, and no other; for a map of any
// size, the cases that lie past its bytes left out, and its last byte always
// among them.
TEST(LineFeedMap, SetsTheBitOfEachLineFeedAndNoOther) {
  struct Case {
    std::vector<std::size_t> lineFeeds;
    std::vector<std::pair<std::size_t, std::uint64_t>> words;  // the bits set in each
  };
  constexpr std::size_t lastWord = lineFeedMapBytes / 64 - 1;
  const Case cases[] = {
      {{}, {}},
      {{0}, {{0, 1}}},
      {{1, 63}, {{0, std::uint64_t{1} << 63 | 2}}},
      {{lineFeedMapBytes - 1}, {{lastWord, std::uint64_t{1} << 63}}},
      {{64, 65, lineFeedMapBytes - 1}, {{1, 3}, {lastWord, std::uint64_t{1} << 63}}},
      {{130, 300}, {{2, 4}, {4, std::uint64_t{1} << 44}}},
  };
  std::size_t tried = 0;
  for (const Case& test : cases) {
    if (std::any_of(test.lineFeeds.begin(), test.lineFeeds.end(),
                    [](std::size_t at) { return at >= lineFeedMapBytes; })) {
      continue;
    }
    ++tried;
    LineFeedMap expected{};
    for (const auto& [word, bits] : test.words) expected[word] |= bits;
    std::string bytes(lineFeedMapBytes, '\0');
    for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = notALineFeed(at);
    for (const std::size_t at : test.lineFeeds) bytes[at] = '\n';
    EXPECT_EQ(markedBy(bytes.data(), bytes.size()), expected)
        << ::testing::PrintToString(test.lineFeeds);
  }
  EXPECT_GE(tried, 4u);
}

// One line feed at each position of the map's first two words and its last
// two, and a kernel's group beyond them, with the size ending after it, at
// the buffer's end, and just before it, where the line feed must not count:
// every bit of a word and the edges between words. The bytes end where the
// size does, for a memory checker to see any read beyond.
TEST(LineFeedMap, MarksALineFeedAtEveryPosition) {
  constexpr std::size_t wordBytes = std::numeric_limits<LineFeedMap::value_type>::digits;
  constexpr std::size_t edgeBytes = 2 * wordBytes + widestGroup;
  for (std::size_t lineFeed = 0; lineFeed < lineFeedMapBytes; ++lineFeed) {
    if (lineFeed >= edgeBytes && lineFeed + edgeBytes < lineFeedMapBytes) continue;
    std::vector<char> bytes(lineFeedMapBytes);
    for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = notALineFeed(at + lineFeed);
    bytes[lineFeed] = '\n';
    LineFeedMap alone{};
    alone[lineFeed / 64] = std::uint64_t{1} << (lineFeed % 64);
    for (const std::size_t size : {lineFeed + 1, lineFeedMapBytes}) {
      const std::vector<char> exact(bytes.begin(),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_EQ(markedBy(exact.data(), size), alone) << "line feed at " << lineFeed;
    }
    EXPECT_EQ(markedBy(bytes.data(), lineFeed), LineFeedMap{})
        << "line feed just beyond the size " << lineFeed;
  }
}

}  // namespace
}  // namespace xox::detail
