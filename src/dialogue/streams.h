#pragma once

// The standard streams: buffers of streamBufferSize characters over the
// platform's descriptors, line input, text output with line or block
// buffering, and flush. Every failure is raised as a StreamError; an
// interruption as Interrupted.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "dialogue/line_storage.h"
#include "dialogue/sizes.h"
#include "dialogue/stream_error.h"
#include "platform/platform.h"

namespace xox {

// When held output is written to the descriptor.
enum class BufferMode {
  line,   // whenever the buffer is full, and at every line end
  block,  // whenever the buffer is full, and at flush
  none,   // every character at once
};

// Whether a write loop gives up once an interruption has been requested.
enum class OnInterruption { stop, carryOn };

// Writes `bytes` to a descriptor, continuing after short writes and after
// calls a signal cut short. Returns 0 or the runtime's error number; `bytes`
// is left holding what was not written. With OnInterruption::stop it returns
// 0 early, before any further call, once an interruption is requested.
int writeAll(platform::Descriptors& descriptors, int descriptor, std::string_view& bytes,
             OnInterruption onInterruption) noexcept;

// Raises Interrupted, as the ending of the dialogue.
[[noreturn]] void raiseInterrupted();

// A line as line input hands it out, in parts, valid until the next line input.
using LineParts = LineStorage::Parts;

class InputStream {
 public:
  explicit InputStream(platform::Descriptors& descriptors);

  // The next line, without its terminator. The last line of the input needs
  // no terminator. Raises StreamError at end of input or on a failed read.
  // Inline, as every line passes here: a line that the buffer holds whole
  // is handed out where it is, and any other is gathered out of line.
  LineParts readLine() {
    if (gathered_.empty()) {
      char* const held = buffer_.get() + readPosition_;
      if (const void* lineFeed = std::memchr(held, '\n', writePosition_ - readPosition_)) {
        const auto size = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - held);
        readPosition_ += size + 1;
        return handedOut(LineParts({held, size}));
      }
    }
    return gatheredLine();
  }
  // The blocks of line storage it holds: one at most from the line after a
  // gathered one on, however long that was.
  std::size_t storageBlocks() const { return gathered_.blocks(); }

 private:
  // One read of up to readBytes after the bytes held; false at end of input.
  bool refill();
  // The rest of readLine: the line read on, and gathered where it is longer
  // than a read brings.
  LineParts gatheredLine();
  // The line, unless an interruption came while it was read.
  LineParts handedOut(LineParts line) {
    if (descriptors_.interruptionRequested()) raiseInterrupted();
    return line;
  }

  platform::Descriptors& descriptors_;
  // A line that a read does not end leaves its bytes in front of the next
  // read while they are fewer than a read brings, so that the line still
  // lies whole in the buffer and is handed out where it is; a longer one is
  // gathered here.
  LineStorage gathered_;
  std::unique_ptr<char[]> buffer_;
  std::size_t readPosition_ = 0;
  std::size_t writePosition_ = 0;
};

// Output is put into a staging area in the form it leaves: each line feed of
// a text as the descriptors' line end (platform::Descriptors::lineEnd),
// counting as one character however many bytes it takes. writeOut alone
// decides what of it is written when.
class OutputStream {
 public:
  OutputStream(platform::Descriptors& descriptors, int descriptor, std::string_view name,
               BufferMode mode);

  // Text output: a line feed inside `text` is a line end.
  void putText(std::string_view text) {
    // A text without a line feed that leaves room after it is only held.
    if (text.size() < room() && text.find('\n') == std::string_view::npos) {
      end_ = std::copy(text.begin(), text.end(), end_);
      return;
    }
    putLines(text);
  }
  // Text output of the translation of `line`, made and written a step at a
  // time, so that a huge line is never held translated whole and an
  // interruption is taken at the next buffer written.
  void putTranslation(LineParts line) {
    for (std::string_view part = line.next(); !part.empty(); part = line.next()) {
      putTranslation(part);
    }
  }
  // The line terminator, as a character output of its own.
  void putLineEnd() { putLineEnd(operationName::characterOutput); }
  // Text output of `text`, then the line terminator.
  void putLine(std::string_view text) {
    putText(text);
    putLineEnd();
  }
  // Writes out whatever is held, to the end: the flush that ends a run, which
  // further interruptions do not cut short. A refusal is ignored, as the run
  // already has its outcome, and what could not be written stays held.
  // Raises nothing and allocates nothing, even when memory has run out.
  void flush() noexcept;

 private:
  // Characters the buffer holds before it is written: an unbuffered stream
  // sends every one on its own.
  std::size_t capacity() const { return mode_ == BufferMode::none ? 1 : streamBufferSize; }
  // Room left, in characters: bytes up to the limit, which each line end held
  // moves on by its bytes beyond the first.
  std::size_t room() const { return static_cast<std::size_t>(limit_ - end_); }

  // Inline, as every line passes here: a part of a step or less, as most
  // lines are, is translated into the staging area and cut at once.
  void putTranslation(std::string_view part) {
    if (part.size() > detail::translationStep || detail::translatedApartBytes != 0) {
      putTranslationInSteps(part);
      return;
    }
    putTranslatedStep(part);
  }
  void putTranslationInSteps(std::string_view part);
  // The translation of a step, straight into the staging area, then cut.
  void putTranslatedStep(std::string_view step) {
    end_ = ma(step, end_);
    if (end_ >= limit_) writeOut(operationName::textOutput, false);
  }
  // putText for a text with line feeds, or one that fills the buffer.
  void putLines(std::string_view text);
  // Text without a line feed, in bytes as they leave, however much of it.
  void putBytes(std::string_view bytes);
  // Inline, as every line passes here: in block mode a line end that leaves
  // room after it is only held. Both bytes of the longest line end are
  // stored, in one fixed move, and a shorter one's second overwritten later.
  void putLineEnd(std::string_view operation) {
    holdLineEnd();
    if (end_ >= limit_ || mode_ != BufferMode::block) writeOutAtLineEnd(operation);
  }
  void holdLineEnd() {
    std::memcpy(end_, lineEnd_.data(), detail::maxLineEndBytes);
    end_ += lineEndSize_;
    limit_ += lineEndSize_ - 1;
  }
  // writeOut for a line end just held.
  void writeOutAtLineEnd(std::string_view operation);
  // The write rule: every full buffer is written, and in line mode, or
  // unbuffered, `atLineEnd` writes all that is held. A write that fails, or
  // that an interruption stops or follows, raises, naming `operation`, and
  // what was staged after the buffer it wrote never leaves.
  void writeOut(std::string_view operation, bool atLineEnd);
  // Writes the held bytes up to `upTo`; raises as writeOut says.
  void writeHeld(char* upTo, std::string_view operation);

  platform::Descriptors& descriptors_;
  int descriptor_;
  std::string_view name_;
  BufferMode mode_;
  std::array<char, detail::maxLineEndBytes> lineEnd_{};
  std::size_t lineEndSize_;
  // Where the held characters fill the buffer. Kept apart from end_: beside
  // it, the compiler pairs the two moves of a line end into vector
  // instructions that cost more than the two adds, 0.15 instructions a byte
  // of prose.
  char* limit_;
  std::unique_ptr<char[]> staged_;
  char* start_;  // the first byte held, not yet written
  char* end_;    // where the next byte goes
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
