#pragma once

// Fast kernels for the bulk of a line's translation: each takes whole groups
// of characters at once, where the processor has the instructions for it, and
// leaves the rest of the line to the table walk in translation.cpp, which is
// the reference they must agree with.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace xox::detail {

// What a kernel did: characters taken from the line, bytes of their
// translation made.
struct Bulk {
  std::size_t taken = 0;
  std::size_t made = 0;
};

// Translates from the front of `line` to `out`, a group of characters at a
// time, for as long as what it has made is short of `room`, so that it may
// make more than `room` and write as far as `runOn` bytes past it; stops
// early wherever it likes, leaving the rest to the table walk.
using BulkTranslator = Bulk (*)(std::string_view line, char* out, std::size_t room);

// How far past its room a translation may write: a group of 32 characters
// is begun while the room is not yet full, and its last store reaches 8
// bytes past its last piece.
inline constexpr std::size_t runOn = 3 * 32 + 8;

// What stands in place of each line feed when lines are translated together:
// `after` behind each line's translation, `before` ahead of the next line's.
// They are held one after the other, so that one move of 64 bytes copies
// both, and what follows overwrites the bytes past them; `before` alone, for
// the first line, takes a move of 16. `after` may take more bytes than it
// fills of the room (a line end of two bytes counts as one character): the
// limit moves on by the difference. `before` holds no line end.
struct LineFrame {
  static constexpr std::size_t betweenBytes = 64;
  static constexpr std::size_t beforeBytes = 16;
  std::array<char, betweenBytes + beforeBytes> texts{};
  std::size_t afterSize = 0;
  std::size_t afterRoom = 0;
  std::size_t beforeSize = 0;  // at most beforeBytes, and betweenBytes with `after`
  // The bytes of `after` that its first characters take, by their count: a
  // line end counts as one.
  std::array<std::uint8_t, betweenBytes + 1> afterBytes{};
  // Bit i - 1 for `after`'s i-th character (from 1) that is a line end.
  std::uint64_t afterLineEnds = 0;

  // The frame of `afterLines`, each ended by `lineEnd`, and `before`, whose
  // sizes must be within the bounds above.
  static LineFrame of(std::span<const std::string_view> afterLines, std::string_view lineEnd,
                      std::string_view before) {
    LineFrame frame;
    for (std::string_view line : afterLines) {
      for (const char character : line) {
        frame.texts[frame.afterSize++] = character;
        frame.afterBytes[++frame.afterRoom] = static_cast<std::uint8_t>(frame.afterSize);
      }
      lineEnd.copy(frame.texts.data() + frame.afterSize, lineEnd.size());
      frame.afterSize += lineEnd.size();
      frame.afterBytes[++frame.afterRoom] = static_cast<std::uint8_t>(frame.afterSize);
      frame.afterLineEnds |= std::uint64_t{1} << (frame.afterRoom - 1);
    }
    before.copy(frame.texts.data() + frame.afterSize, before.size());
    frame.beforeSize = before.size();
    return frame;
  }
};

// Why a translation of lines stopped.
enum class LinesStop {
  done,       // every line is taken, with its line feed
  full,       // what it made reached the limit inside a line, or at its line feed, not
              // taken, and it may not go on
  roomAfter,  // behind a line's line feed, taken: `after` would fill the buffer, and it
              // may not go on
};

// What a translation of lines did: bytes taken from the text, where what it
// made ends, the limit as `after` moved it, and why it stopped.
struct LinesBulk {
  std::size_t taken = 0;
  char* end = nullptr;
  char* limit = nullptr;
  LinesStop stop = LinesStop::done;
};

inline constexpr std::size_t linesOverread = 32;
// `before` begun short of the limit, then a group begun short of the limit
// with `before`'s bytes ahead of it.
inline constexpr std::size_t linesRunOn = LineFrame::beforeBytes + runOn;

// Where a translation of lines found the buffer full and went on into the
// room after it, so that its stream writes the full buffers only once it is
// back: each full buffer's end, in order, inside a line's translation or
// `after`, where a whole character ends. It goes on while it has recorded
// fewer than `capacity` and the next buffer would not begin past
// `lastStart`; the next buffer's limit is then `size` further on, which must
// be at least leastSize, more than a group and a frame make, so that no
// buffer fills before the translation looks again. Never goes on as it is
// made.
struct FullBuffers {
  static constexpr std::size_t capacity = 16;
  static_assert(capacity <= 32, "a bit of filledByLineEnds for each");
  static constexpr std::size_t leastSize = LineFrame::betweenBytes + linesRunOn;
  std::array<char*, capacity> ends{};
  // Bit i for a full buffer that a line end filled, not a text.
  std::uint32_t filledByLineEnds = 0;
  std::size_t count = 0;
  std::size_t size = 0;
  const char* lastStart = nullptr;

  // Forgets the full buffers recorded, before a translation goes on again.
  void clear() {
    count = 0;
    filledByLineEnds = 0;
  }
  // Records a full buffer that ends at `fullEnd`, filled by a line end or
  // not; false, recording nothing, if it may not go on.
  bool goOnAt(char* fullEnd, bool byLineEnd) {
    if (count == capacity || fullEnd > lastStart) return false;
    filledByLineEnds |= std::uint32_t{byLineEnd} << count;
    ends[count++] = fullEnd;
    return true;
  }
  // The same for a buffer that a text filled to `limit`, which moves on to
  // the next one's end.
  bool goOnPast(char*& limit) {
    if (!goOnAt(limit, false)) return false;
    limit += size;
    return true;
  }
};

// Translates `text`, whole lines each ended by a line feed, to `out`, each
// line framed by `frame` in place of its line feed, for as long as what it
// has made is short of `limit`, or goes on past `limit` as `full` lets it;
// unless `inLine`, the text begins at a line's start, which takes `before`.
// `after`, whose line ends move the limit, goes where it leaves room after
// it, or where `full` lets a buffer end inside it; a translation, and
// `before`, may make more than the limit allows, and write as far as
// `linesRunOn` bytes past it. Reads as far as `linesOverread` bytes past the
// text's end, whatever they hold.
using LinesTranslator = LinesBulk (*)(std::string_view text, char* out, char* limit,
                                      const LineFrame& frame, bool inLine, FullBuffers& full);

struct Kernel {
  std::string_view name;
  BulkTranslator translate;
  // Null where the kernel translates no more than a line at a time.
  LinesTranslator translateLines = nullptr;
};

// The reference: takes nothing, so that the table walk does everything.
inline Bulk tableWalkOnly(std::string_view /*line*/, char* /*out*/, std::size_t /*room*/) {
  return {};
}

// The kernels this processor can run, the reference first and the fastest
// last. Worked out once, before the program's entry.
std::span<const Kernel> runnableKernels();

// The fastest of them, which every translation uses: looked up once per
// line, so kept where no check for its first use is needed.
extern const BulkTranslator fastest;
inline BulkTranslator fastestKernel() { return fastest; }

// The fastest translation of lines together, or null where there is none.
extern const LinesTranslator fastestLines;

}  // namespace xox::detail
