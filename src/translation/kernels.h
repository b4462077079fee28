#pragma once

// Fast kernels for the bulk of a line's translation: each takes whole groups
// of characters at once, where the processor has the instructions for it, and
// leaves the rest of the line to the table walk in translation.cpp, which is
// the reference they must agree with. Their own sizes are in
// kernel_sizes.h; whatever follows from the texts and the buffers that lines
// translated together serve is handed to them by whoever holds those.

#include <cstddef>
#include <span>
#include <string_view>

#include "translation/kernel_sizes.h"

namespace xox::detail {

// What a kernel did: characters taken from the line, bytes of their
// translation made.
struct Bulk {
  std::size_t taken = 0;
  std::size_t made = 0;
};

// Translates from the front of the `size` characters at `line` to `out`, a
// group of characters at a time, for as long as what it has made is short
// of `room`, so that it may make more than `room` and write as far as
// translationRunOn bytes past it; stops early wherever it likes, leaving the
// rest to the table walk.
using BulkTranslator = Bulk (*)(const char* line, std::size_t size, char* out, std::size_t room);

// What stands in place of each line feed when lines are translated together:
// `after` behind each line's translation, `before` ahead of the next line's,
// as a kernel reads them. They are held one after the other at `texts`, so
// that one move copies both, and what follows overwrites the bytes past them;
// `before` alone, for the first line, takes a move of its own. Each move
// writes its bytes, frameMoveBytes of its text's, and reads as many from
// where the text begins; worked out by whoever makes the frame, so that a
// kernel calls no function but its own.
// `after` may take more bytes than it fills of the room (a line end of two
// bytes counts as one character): the limit moves on by the difference.
// `before` holds no line end. Plain pointers and sizes, held in a
// LineFrameTexts: a kernel calls nothing that another instruction set's
// kernel could have compiled.
struct LineFrame {
  const char* texts = nullptr;
  std::size_t afterSize = 0;
  std::size_t afterRoom = 0;
  std::size_t beforeSize = 0;
  std::size_t betweenMoveBytes = 0;  // of `after` and `before` together
  std::size_t beforeMoveBytes = 0;
  // Whether the buffers it fills are at least leastBufferFilledOnceALook.
  bool buffersFilledOnceALook = false;
  // The bytes of `after` that its first characters take, by their count from
  // 0 to afterRoom: a line end counts as one; and whether the last of them is
  // a line end.
  const std::size_t* afterBytes = nullptr;
  const bool* afterEndsLine = nullptr;
};

// Where a frame of closing lines of at most `maxAfterBytes` and a label of
// at most `maxBeforeBytes` is kept, sized by whoever knows the texts.
template <std::size_t maxAfterBytes, std::size_t maxBeforeBytes>
class LineFrameTexts {
 public:
  // Whether `afterLines`, each ended by a line end of `lineEndSize` bytes,
  // and `before` fit.
  static bool fits(std::span<const std::string_view> afterLines, std::size_t lineEndSize,
                   std::string_view before) {
    std::size_t bytes = 0;
    for (std::string_view line : afterLines) bytes += line.size() + lineEndSize;
    return before.size() <= maxBeforeBytes && bytes <= maxAfterBytes;
  }
  // The frame of `afterLines`, each ended by `lineEnd`, and `before`, which
  // must fit.
  static LineFrameTexts of(std::span<const std::string_view> afterLines, std::string_view lineEnd,
                           std::string_view before) {
    LineFrameTexts frame;
    const auto endCharacter = [&](bool endsLine) {
      frame.afterBytes_[++frame.afterRoom_] = frame.afterSize_;
      frame.afterEndsLine_[frame.afterRoom_] = endsLine;
    };
    for (std::string_view line : afterLines) {
      for (const char character : line) {
        frame.texts_[frame.afterSize_++] = character;
        endCharacter(false);
      }
      lineEnd.copy(frame.texts_ + frame.afterSize_, lineEnd.size());
      frame.afterSize_ += lineEnd.size();
      endCharacter(true);
    }
    before.copy(frame.texts_ + frame.afterSize_, before.size());
    frame.beforeSize_ = before.size();
    return frame;
  }
  // The frame as a kernel reads it, for buffers of `bufferSize` characters,
  // valid while this lives where it is.
  LineFrame view(std::size_t bufferSize) const {
    return {texts_,
            afterSize_,
            afterRoom_,
            beforeSize_,
            frameMoveBytes(afterSize_ + beforeSize_),
            frameMoveBytes(beforeSize_),
            bufferSize >= leastBufferFilledOnceALook(afterSize_, beforeSize_),
            afterBytes_,
            afterEndsLine_};
  }

 private:
  char texts_[frameTextBytes(maxAfterBytes, maxBeforeBytes)] = {};
  std::size_t afterSize_ = 0;
  std::size_t afterRoom_ = 0;
  std::size_t beforeSize_ = 0;
  std::size_t afterBytes_[maxAfterBytes + 1] = {};
  bool afterEndsLine_[maxAfterBytes + 1] = {};
};

// Why a translation of lines stopped.
enum class LinesStop {
  done,       // every line is taken, with its line feed
  full,       // what it made reached the limit inside a line, or at its line feed, not
              // taken, and it may not go on
  roomAfter,  // behind a line's line feed, taken: `after` would fill the buffer, and it
              // may not go on, or would fill the next one too
};

// What a translation of lines did: bytes taken from the text, where what it
// made ends, the limit as `after` moved it, and why it stopped.
struct LinesBulk {
  std::size_t taken = 0;
  char* end = nullptr;
  char* limit = nullptr;
  LinesStop stop = LinesStop::done;
};

// Where a translation of lines found the buffer full and went on into the
// room after it, so that its stream writes the full buffers only once it is
// back: each full buffer's end, in order, inside a line's translation or
// `after`, where a whole character ends, and whether a line end filled it.
// It goes on while it has recorded fewer than `available`, at most
// fullBuffersCapacity; the next buffer's limit is then `size` further on.
// Where a translation or `before` fills more than one buffer before the
// translation looks again, each of them is recorded; `after` that would
// fill more than one stops it instead. The kernel only records: whoever
// hands it over clears it.
struct FullBuffers {
  char* ends[fullBuffersCapacity] = {};
  bool filledByLineEnd[fullBuffersCapacity] = {};
  std::size_t count = 0;
  std::size_t available = 0;
  std::size_t size = 0;
};

// Translates the `size` bytes of `text`, whole lines each ended by a line
// feed, to `out`, each line framed by `frame` in place of its line feed, for
// as long as what it has made is short of `limit`, or goes on past `limit`
// as `full` lets it; unless `inLine`, the text begins at a line's start,
// which takes `before`. `after`, whose line ends move the limit, goes where
// it leaves room after it, or where `full` lets a buffer end inside it; a
// translation, and `before`, may make more than the limit allows, and write
// as far as linesRunOn(frame.afterSize, frame.beforeSize) bytes past it.
// Reads as far as linesOverread bytes past the text's end, whatever they
// hold.
using LinesTranslator = LinesBulk (*)(const char* text, std::size_t size, char* out, char* limit,
                                      const LineFrame& frame, bool inLine, FullBuffers& full);

// How many of the first `size` bytes of `bytes` lie up to and with the last
// line feed among them; 0 if there is none. Reads no byte beyond `size`.
using LastLineFeedFinder = std::size_t (*)(const char* bytes, std::size_t size);

// The translation of lines that suits `frame`, chosen once for a frame, as
// each is a loop of its own for the way it holds the frame.
using LinesTranslatorFor = LinesTranslator (*)(const LineFrame& frame);

// What one set of instructions offers: the translation of a line's bulk, of
// lines together (null where it has none), and the search for a read's last
// line feed.
struct Kernel {
  std::string_view name;
  BulkTranslator translate;
  LinesTranslatorFor linesTranslatorFor;
  LastLineFeedFinder pastLastLineFeed;
};

// The references: the table walk does all of a line, and the search goes a
// byte at a time from the end.
Bulk tableWalkOnly(const char* line, std::size_t size, char* out, std::size_t room);
std::size_t pastLastLineFeedBytewise(const char* bytes, std::size_t size);
inline constexpr Kernel referenceKernel{"table walk", tableWalkOnly, nullptr,
                                        pastLastLineFeedBytewise};

// The kernels this processor can run, the reference first and the fastest
// last: the processor is asked once, before the program's entry.
std::span<const Kernel> runnableKernels();

// The fastest of them, which the translation and line input use: kept where
// no check for its first use is needed.
extern const Kernel fastest;

}  // namespace xox::detail
