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

// The last line feed's end, or 0 without one, from a few bytes and from a
// read's worth.
TEST(LastLineFeed, TheReferenceFindsItsEnd) {
  struct Case {
    std::string bytes;
    std::size_t pastLast;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"\n", 1},
      {"a\nb\nc", 4},
      {"ab\n\n", 4},
      {"\n" + std::string(lineFeedMapBytes - 1, 'x'), 1},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(pastLastLineFeedBytewise(test.bytes.data(), test.bytes.size()), test.pastLast)
        << ::testing::PrintToString(test.bytes);
  }
}

// Each kernel's search for the last line feed against the reference, at
// every start modulo the widest step (a kernel's group), and at every size up
// to two cycles of byte values and two groups more, so that the last line
// feed falls at every distance from the end that a cycle holds, after none,
// one and many steps, and at every size within three groups of a read's
// worth: bytes of every value with
// line feeds among them, no line feed at all, and nothing but line feeds.
// Line feeds follow the bytes, where a search that looked beyond its size
// would find them.
TEST(LastLineFeed, EveryKernelFindsWhatTheReferenceFinds) {
  struct Pattern {
    const char* name;
    char (*byteAt)(std::size_t at);
  };
  const Pattern patterns[] = {
      {"every value",
       [](std::size_t at) { return static_cast<char>((at * 167 + at / 256) % 256); }},
      {"no line feed", [](std::size_t at) { return notALineFeed(at); }},
      {"line feeds only", [](std::size_t) { return '\n'; }},
  };
  constexpr std::size_t byteValues = 256;
  const std::size_t allSmall = std::min(2 * byteValues + 2 * kernelGroup, lineFeedMapBytes);
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= lineFeedMapBytes; ++size) {
    if (size <= allSmall || size + 3 * kernelGroup >= lineFeedMapBytes) sizes.push_back(size);
  }
  constexpr std::size_t trail = 2 * kernelGroup;
  for (const Pattern& pattern : patterns) {
    // The bytes from each start, made once: a size's trailing line feeds are
    // laid over them, and taken off again.
    std::vector<std::string> storages;
    for (std::size_t start = 0; start < kernelGroup; ++start) {
      std::string& storage = storages.emplace_back(start + lineFeedMapBytes + trail, '\n');
      for (std::size_t at = 0; at < lineFeedMapBytes; ++at) {
        storage[start + at] = pattern.byteAt(at);
      }
    }
    for (const std::size_t size : sizes) {
      const std::size_t pastLast = pastLastLineFeedBytewise(storages[0].data(), size);
      for (std::size_t start = 0; start < kernelGroup; ++start) {
        std::string& storage = storages[start];
        const std::string under = storage.substr(start + size, trail);
        storage.replace(start + size, trail, trail, '\n');
        const char* const bytes = storage.data() + start;
        for (const Kernel& kernel : runnableKernels().subspan(1)) {
          ASSERT_EQ(kernel.pastLastLineFeed(bytes, size), pastLast)
              << kernel.name << ", " << pattern.name << ", start " << start << ", size " << size;
        }
        storage.replace(start + size, trail, under);
      }
    }
  }
}

// One line feed at each position of the map's first two words and its last
// two, and a kernel's group beyond them, with the size ending after it, at
// the buffer's end, and just before it, where the line feed must not count:
// every bit of a word, the edges between words, and a search from the end
// over none, one and every step. The bytes end where the size does, for a
// memory checker to see any read beyond.
TEST(LineFeedMap, MarksALineFeedAtEveryPositionAndEveryKernelFindsIt) {
  constexpr std::size_t wordBytes = std::numeric_limits<LineFeedMap::value_type>::digits;
  constexpr std::size_t edgeBytes = 2 * wordBytes + kernelGroup;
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
      for (const Kernel& kernel : runnableKernels()) {
        EXPECT_EQ(kernel.pastLastLineFeed(exact.data(), size), lineFeed + 1)
            << kernel.name << ", line feed at " << lineFeed << ", size " << size;
      }
    }
    EXPECT_EQ(markedBy(bytes.data(), lineFeed), LineFeedMap{})
        << "line feed just beyond the size " << lineFeed;
    for (const Kernel& kernel : runnableKernels()) {
      EXPECT_EQ(kernel.pastLastLineFeed(bytes.data(), lineFeed), 0u)
          << kernel.name << ", line feed just beyond the size " << lineFeed;
    }
  }
}

}  // namespace
}  // namespace xox::detail
