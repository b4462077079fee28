#pragma once

// The standard streams: buffers of streamBufferSize characters over the
// platform's descriptors, line input, text output with line or block
// buffering, and flush. Every failure is raised as a StreamError; an
// interruption as Interrupted.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dialogue/line_feeds.h"
#include "dialogue/line_storage.h"
#include "dialogue/sizes.h"
#include "dialogue/stream_error.h"
#include "platform/platform.h"

namespace xox {

// When held output is written to the descriptor.
enum class BufferMode {
  line,    // at every line terminator, and whenever the buffer is full
  block,   // whenever the buffer is full, and at flush
  none,    // every byte at once
};

// Text made while it is written, such as a translation, so that it never has
// to exist whole: each call copies the next bytes to `out` while what it has
// copied is short of `room`, and returns how many; fewer than `room` means
// the text is done. It may run on past the room, writing no further than
// `runOn` bytes past it: a fast copy goes in steps that need not end where
// the room does, and what runs on comes first in the next buffer.
class TextSource {
 public:
  static constexpr std::size_t runOn = detail::translationRunOn;
  virtual std::size_t copyTo(char* out, std::size_t room) = 0;

 protected:
  ~TextSource() = default;
};

// Whole lines known before they are written, such as a prompt, each with its
// line end, made once in the form one output stream holds them, so that a
// buffer with room for all of them takes them in one move.
class PreparedLines {
 public:
  static constexpr std::size_t maxBytes = detail::preparedLinesBytes;
  // Whether a block buffer with room for them takes them in one move: false
  // for lines that take more than maxBytes, which go line by line.
  bool movedWhole() const { return characters_ <= streamBufferSize; }

 private:
  friend class OutputStream;
  std::span<const std::string_view> lines_;
  std::array<char, maxBytes> bytes_{};
  std::size_t size_ = 0;
  // A line end counting as one; more than a buffer holds for lines that do
  // not fit maxBytes, which then always go line by line.
  std::size_t characters_ = 0;
};

// Whether a write loop gives up once an interruption has been requested.
enum class OnInterruption { stop, carryOn };

// Writes `bytes` to a descriptor, continuing after short writes and after
// calls a signal cut short. Returns 0 or the runtime's error number; `bytes`
// is left holding what was not written. With OnInterruption::stop it returns
// 0 early, before any further call, once an interruption is requested.
int writeAll(platform::Descriptors& descriptors, int descriptor, std::string_view& bytes,
             OnInterruption onInterruption) noexcept;

// A line as line input hands it out, in parts, valid until the next line input.
using LineParts = LineStorage::Parts;

class InputStream {
 public:
  explicit InputStream(platform::Descriptors& descriptors);

  // The next line, without its terminator. The last line of the input needs
  // no terminator. Raises StreamError at end of input or on a failed read.
  // Inline, as every line passes here: a line that lies whole in the buffer
  // takes a few instructions; any other is gathered out of line.
  LineParts readLine() {
    // Only a line gathered last time leaves anything to clear.
    if (!gathered_.empty()) gathered_.clear();
    std::size_t lineFeed = 0;
    if (!takeLineFeed(lineFeed)) return gatheredLine();
    // The buffer is not read into again before the next call, so a line that
    // lies whole in it is handed out where it is.
    const LineParts line({buffer_.data() + readPosition_, lineFeed - readPosition_});
    readPosition_ = lineFeed + 1;
    return handedOut(line);
  }
  // Line input of every line from the next one that lies whole in the
  // buffer, reading first, as readLine would, when none does: the lines
  // with their line feeds, followed by detail::linesOverread readable bytes,
  // valid until the next line input. Empty when the next line is for
  // readLine: one that a read has not ended yet, or the input's end.
  std::string_view takeWholeLines();
  // The blocks of line storage it holds: one at most from the line after a
  // gathered one on, however long that was.
  std::size_t storageBlocks() const { return gathered_.blocks(); }

 private:
  // One read of up to a buffer's worth, after the bytes held, with its last
  // line feed found; false at end of input.
  bool refill();
  // The rest of readLine, for a line that the buffer does not hold whole:
  // gathered over as many reads as it takes.
  LineParts gatheredLine();
  // Moves the bytes not yet taken to the front, if they are fewer than a
  // read brings, so that the read that ends their line leaves it whole in
  // the buffer; false, moving nothing, if they are more.
  bool moveRestToFront();
  // Takes off the map the next line feed that the last read brought, and
  // sets `at` to its place in the buffer; false once they are all taken.
  bool takeLineFeed(std::size_t& at) {
    // Held in locals: a store to a member could, for all the compiler knows,
    // change the map, which would then be loaded again.
    std::uint64_t untaken = untaken_;
    std::size_t word = lineFeedWord_;
    if (untaken == 0) {
      do {
        if (word + 1 == lineFeeds_.size()) {
          if (!markLineFeeds()) return false;
          word = 0;
          untaken = lineFeeds_[0];
          continue;
        }
        untaken = lineFeeds_[++word];
      } while (untaken == 0);
      lineFeedWord_ = word;
    }
    untaken_ = untaken & (untaken - 1);  // all but the lowest, taken now
    at = lineFeedsFrom_ + word * 64 + static_cast<unsigned>(std::countr_zero(untaken));
    return true;
  }
  // Marks the line feeds the last read brought, the first time a line is
  // looked for among them, as whole lines taken together need only the
  // last; false if they are marked already.
  bool markLineFeeds();
  // The line, unless an interruption came while it was read.
  LineParts handedOut(LineParts line) {
    if (descriptors_.interruptionRequested()) raiseInterrupted();
    return line;
  }
  [[noreturn]] static void raiseInterrupted();

  platform::Descriptors& descriptors_;
  // Only lines that do not lie whole in the buffer are gathered here; any
  // other line is handed out where it was read.
  LineStorage gathered_;
  // Every byte has a value, as translating whole lines reads past them.
  std::array<char, detail::inputBufferBytes> buffer_{};
  std::size_t readPosition_ = 0;
  std::size_t writePosition_ = 0;
  // The line feeds among the bytes the last read brought, which begin at
  // lineFeedsFrom_, once marked. The search goes on in word lineFeedWord_,
  // whose line feeds not yet taken are untaken_.
  detail::LineFeedMap lineFeeds_{};
  std::size_t lineFeedsFrom_ = 0;
  std::size_t lineFeedWord_ = lineFeeds_.size() - 1;
  std::uint64_t untaken_ = 0;
  bool lineFeedsMarked_ = true;
  // Just past the last line feed the last read brought; 0 if it brought none.
  std::size_t wholeLinesEnd_ = 0;
  // A read that found the end of input for takeWholeLines, whose end is
  // still to be taken by readLine, as if it read then.
  bool endPending_ = false;
};

// Held output is kept as it will leave: each line end in the form the
// descriptors take (platform::Descriptors::lineEnd), so that a buffer goes
// out as it is. A buffer holds streamBufferSize characters, a line end
// counting as one however many bytes it takes.
class OutputStream {
 public:
  OutputStream(platform::Descriptors& descriptors, int descriptor, std::string_view name,
               BufferMode mode);
  // Its positions point into its own buffer.
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Text output of the pieces, one after another, then the line terminator as
  // a character output of its own. An interruption takes effect at the next
  // write of a buffer, however long the line; a line that needs none is held
  // whole, and the next line input takes the interruption.
  void writeLine(std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) put(piece, operationName::textOutput);
    endLine();
  }
  // Text output of `head`, then of a text made as it is written, with no
  // line end.
  void write(std::string_view head, TextSource& rest) {
    put(head, operationName::textOutput);
    put(rest, operationName::textOutput);
  }
  // `lines`, which must outlive what is made of them, ready to be written to
  // this stream.
  PreparedLines prepare(std::span<const std::string_view> lines) const;
  // writeLine for each of the lines in turn. Where a block buffer has room
  // for all of them and more, none of them would write it, so they go in
  // one fixed move, whose bytes past the lines later output overwrites.
  void writeLines(const PreparedLines& lines) {
    if (mode_ == BufferMode::block && lines.characters_ < room()) {
      std::memcpy(end_, lines.bytes_.data(), PreparedLines::maxBytes);
      end_ += lines.size_;
      limit_ += lines.size_ - lines.characters_;
      return;
    }
    for (std::string_view line : lines.lines_) writeLine({line});
  }
  // Writes out whatever is held, to the end: the flush that ends a run, which
  // further interruptions do not cut short. A refusal is ignored, as the run
  // already has its outcome, and what could not be written stays held.
  // Raises nothing and allocates nothing, even when memory has run out.
  void flush() noexcept;

 private:
  // Characters the buffer takes before it is written: an unbuffered stream
  // sends every one on its own.
  std::size_t capacity() const { return mode_ == BufferMode::none ? 1 : streamBufferSize; }
  // Room left, in characters: the bytes up to the limit, which each line end
  // held moves on by its bytes beyond the first.
  std::size_t room() const { return static_cast<std::size_t>(limit_ - end_); }

  // Inline, as every line passes here: a text that leaves room after it is
  // only held; a full buffer, or an unbuffered stream, takes the way that
  // writes.
  void put(std::string_view text, std::string_view operation) {
    if (text.size() < room()) {
      if (!text.empty()) std::memcpy(end_, text.data(), text.size());
      end_ += text.size();
      return;
    }
    putAndWrite(text, operation);
  }
  void putAndWrite(std::string_view text, std::string_view operation);
  // Inline too: a text that leaves room after it is only held; one that
  // fills the buffer takes the way that writes.
  void put(TextSource& text, std::string_view operation) {
    const std::size_t roomBefore = room();
    const std::size_t copied = text.copyTo(end_, roomBefore);
    if (copied < roomBefore) {
      end_ += copied;
      return;
    }
    putAndWrite(text, copied - roomBefore, operation);
  }
  // With the buffer full and `ranOn` bytes past it: writes it and goes on
  // with the rest of the text.
  void putAndWrite(TextSource& text, std::size_t ranOn, std::string_view operation);
  // With text held to the limit and `ranOn` bytes past it: writes the full
  // buffer, and holds what ran on.
  void writeFull(std::size_t ranOn, std::string_view operation);
  // Holds `size` bytes that a text ran on with past a full buffer, now
  // written: they move to the front, and only an unbuffered stream, with
  // less room than that, writes any of them at once.
  void holdRunOn(const char* from, std::size_t size, std::string_view operation);
  // The line terminator, as a character output of its own. Held like any
  // other character while it leaves room after it; the interruption is
  // looked at where a buffer is written, and at the next line input.
  void endLine() {
    if (mode_ == BufferMode::block && room() > 1) {
      holdLineEnd();
      return;
    }
    putLineEnd();
  }
  void putLineEnd();
  // Holds a line end, with room for it. Both bytes are stored, the second of
  // a one-byte line end to be overwritten: one fixed move instead of one of
  // either size, which the buffer's second half always has room for.
  void holdLineEnd() {
    std::memcpy(end_, lineEnd_.data(), lineEnd_.size());
    end_ += lineEndSize_;
    limit_ += lineEndSize_ - 1;
  }
  // Writes out the held bytes; returns the runtime's error number, or 0.
  // What could not be written stays held.
  int writeOutHeld(OnInterruption onInterruption) noexcept;
  // The write of a buffer while the dialogue runs: raises Interrupted once an
  // interruption is requested (a failure that follows one is part of it),
  // else StreamError naming `operation`.
  void writeOutHeldOrRaise(std::string_view operation);
  // After a write that failed with the runtime's error number `error`, or
  // that an interruption stopped or followed: raises accordingly.
  [[noreturn]] void raiseWriteFailure(int error, std::string_view operation);
  void raiseIfInterrupted();

  platform::Descriptors& descriptors_;
  int descriptor_;
  std::string_view name_;
  BufferMode mode_;
  std::array<char, detail::maxLineEndBytes> lineEnd_{};
  std::size_t lineEndSize_;
  // Room for a buffer and what runs on past it.
  std::array<char, detail::outputBufferBytes> buffer_;
  char* start_ = buffer_.data();  // the first byte held, not yet written
  char* end_ = buffer_.data();    // where the next byte goes
  char* limit_;                   // where the held characters fill the buffer
};

// The three standard streams, each made at its first use and kept until the
// process ends; the buffering mode is chosen then, once.
class StandardStreams {
 public:
  explicit StandardStreams(platform::Descriptors& descriptors) : descriptors_(descriptors) {}

  InputStream& input() {
    if (!input_) input_.emplace(descriptors_);
    return *input_;
  }
  OutputStream& output();
  OutputStream& error();
  // Standard output if it has been made, else null: for the memory-exhaustion
  // path, which must not make anything.
  OutputStream* outputIfMade() { return output_ ? &*output_ : nullptr; }

 private:
  platform::Descriptors& descriptors_;
  std::optional<InputStream> input_;
  std::optional<OutputStream> output_;
  std::optional<OutputStream> error_;
};

}  // namespace xox
