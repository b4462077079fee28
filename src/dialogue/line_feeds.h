#pragma once

// Where the line feeds are among the bytes one read brought, a bit for each
// byte, so that line input finds each line's end in a word or two instead of
// searching the bytes again for every line; and where the last of them is,
// which is all that taking whole lines together needs. Both are found by the
// fastest way the processor has, chosen once when the program starts; the
// plain loops are the reference every other way must agree with.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace xox::detail {

// The bytes one map covers: at least what one read brings.
inline constexpr std::size_t lineFeedMapBytes = 512;

// Bit i % 64 of word i / 64 stands for byte i.
using LineFeedMap = std::array<std::uint64_t, lineFeedMapBytes / 64>;

// Sets in `map` the bit of every line feed among the first `size` bytes of
// `bytes` (at most lineFeedMapBytes), and clears every other bit. Reads no
// byte beyond `size`.
using LineFeedMarker = void (*)(const char* bytes, std::size_t size, LineFeedMap& map);

// How many of the first `size` bytes of `bytes` lie up to and with the last
// line feed among them; 0 if there is none. Reads no byte beyond `size`.
using LastLineFeedFinder = std::size_t (*)(const char* bytes, std::size_t size);

struct LineFeedMarking {
  std::string_view name;
  LineFeedMarker mark;
  LastLineFeedFinder pastLast;
};

// The references: a byte at a time.
void markLineFeedsBytewise(const char* bytes, std::size_t size, LineFeedMap& map);
std::size_t pastLastLineFeedBytewise(const char* bytes, std::size_t size);

// A way of marking built from `lineFeedsAmong`, which finds the line feeds
// among 64 bytes, a bit each: whole words are taken where they are, the last
// bytes (fewer than 64) from a copy that has room for a whole word.
template <std::uint64_t (*lineFeedsAmong)(const char* bytes)>
void markLineFeedsByWords(const char* bytes, std::size_t size, LineFeedMap& map) {
  if (size == lineFeedMapBytes) {
    // What nearly every read of a file or a busy pipe brings: a loop of a
    // fixed count, which the compiler unrolls.
    for (std::size_t word = 0; word < map.size(); ++word) {
      map[word] = lineFeedsAmong(bytes + 64 * word);
    }
    return;
  }
  std::size_t word = 0;
  for (; word < size / 64; ++word) map[word] = lineFeedsAmong(bytes + 64 * word);
  std::array<char, 64> last{};
  std::memcpy(last.data(), bytes + 64 * word, size % 64);
  map[word] = lineFeedsAmong(last.data());
  while (++word < map.size()) map[word] = 0;
}

// The same for the last line feed, from `lineFeedsAmongStep`, which finds
// the line feeds among `step` bytes (at most 32), a bit each: whole steps
// from the last, and any fewer bytes at the front a byte at a time. A read's
// last line feed is seldom more than a line from its end.
template <std::size_t step, std::uint32_t (*lineFeedsAmongStep)(const char* bytes)>
std::size_t pastLastLineFeedBySteps(const char* bytes, std::size_t size) {
  for (; size >= step; size -= step) {
    if (const std::uint32_t found = lineFeedsAmongStep(bytes + size - step); found != 0) {
      return size - (static_cast<std::size_t>(std::countl_zero(found)) - (32 - step));
    }
  }
  return pastLastLineFeedBytewise(bytes, size);
}

// The ways this processor can run, the reference first and the fastest last.
// Worked out once, before the program's entry.
std::span<const LineFeedMarking> runnableLineFeedMarkings();

// The fastest of them, which line input uses for every read.
extern const LineFeedMarker markLineFeeds;
extern const LastLineFeedFinder pastLastLineFeed;

}  // namespace xox::detail
