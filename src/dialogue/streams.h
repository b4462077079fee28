#pragma once

// The standard streams over the platform's descriptors: line input, and text
// output buffered by streamBufferSize characters. Every failure is raised as
// a StreamError, an interruption as Interrupted.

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

enum class BufferMode {
  line,   // whenever the buffer is full, and at every line end
  block,  // whenever the buffer is full, and at flush
  none,   // every character at once
};

enum class OnInterruption { stop, carryOn };

// Writes `bytes`, going on after short writes and calls a signal cut short;
// leaves in it what was not written. Returns 0 or the runtime's error number;
// with OnInterruption::stop, 0 before any further call once an interruption
// is requested.
int writeAll(platform::Descriptors& descriptors, int descriptor, std::string_view& bytes,
             OnInterruption onInterruption) noexcept;

[[noreturn]] void raiseInterrupted();

using LineParts = LineStorage::Parts;

class InputStream {
 public:
  explicit InputStream(platform::Descriptors& descriptors);

  // The next line, without its terminator, which the last line of the input
  // needs not have. Raises StreamError at end of input or on a failed read.
  // Inline, as every line passes here: a line the buffer holds whole is
  // handed out where it is.
  LineParts readLine() {
    std::string_view line;
    if (gathered_.empty() && takeEndedLine(line)) return handedOut(LineParts(line));
    return gatheredLine();
  }
  // One at most from the line after a gathered one on, however long that was.
  std::size_t storageBlocks() const { return gathered_.blocks(); }

 private:
  // Takes the line the held bytes end, where they end one.
  bool takeEndedLine(std::string_view& line) {
    char* const held = buffer_.get() + readPosition_;
    const void* lineFeed = std::memchr(held, '\n', writePosition_ - readPosition_);
    if (lineFeed == nullptr) return false;
    line = {held, static_cast<std::size_t>(static_cast<const char*>(lineFeed) - held)};
    readPosition_ += line.size() + 1;
    return true;
  }
  // One read after the bytes held; false at end of input.
  bool refill();
  // The rest of readLine: the line read on, gathered where it is longer than
  // a read brings.
  LineParts gatheredLine();
  // The line, unless an interruption came while it was read.
  LineParts handedOut(LineParts line) {
    if (descriptors_.interruptionRequested()) raiseInterrupted();
    return line;
  }

  platform::Descriptors& descriptors_;
  // A line a read did not end is moved in front of the next read while it is
  // shorter than a read, and gathered here once it is longer.
  LineStorage gathered_;
  std::unique_ptr<char[]> buffer_;
  std::size_t readPosition_ = 0;
  std::size_t writePosition_ = 0;
};

// Output is put into a staging area in the form it leaves: each line feed of
// a text as the descriptors' line end, which counts as one character however
// many bytes it takes. writeOut alone decides what is written when.
class OutputStream {
 public:
  OutputStream(platform::Descriptors& descriptors, int descriptor, std::string_view name,
               BufferMode mode);

  // Text output: a line feed inside `text` is a line end.
  void putText(std::string_view text) {
    if (text.size() < room() && text.find('\n') == std::string_view::npos) {
      end_ = std::copy(text.begin(), text.end(), end_);
      return;
    }
    putLines(text);
  }
  // Text output of the translation of `line`, a step at a time, so that a
  // huge line is never held translated whole and an interruption is taken at
  // the next buffer. Inline, as every line passes here: most are one step.
  void putTranslation(LineParts line) {
    for (std::string_view part = line.next(); !part.empty(); part = line.next()) {
      if (part.size() <= detail::translationStep && detail::translatedApartBytes == 0) {
        putTranslatedStep(part);
      } else {
        putTranslationInSteps(part);
      }
    }
  }
  // The line terminator, as a character output of its own.
  void putLineEnd() { putLineEnd(operationName::characterOutput); }
  void putLine(std::string_view text) {
    putText(text);
    putLineEnd();
  }
  // Writes out all that is held: the flush that ends a run, which no
  // interruption cuts short. What a refusal leaves stays held. Raises and
  // allocates nothing, even when memory has run out.
  void flush() noexcept;

 private:
  // An unbuffered stream sends every character on its own.
  std::size_t capacity() const { return mode_ == BufferMode::none ? 1 : streamBufferSize; }
  // Room left, in characters: the bytes up to the limit, which each line end
  // held moves on by its bytes beyond the first.
  std::size_t room() const { return static_cast<std::size_t>(limit_ - end_); }

  void putTranslationInSteps(std::string_view part);
  // Straight into the staging area, then cut.
  void putTranslatedStep(std::string_view step) {
    end_ = ma(step, end_);
    if (end_ >= limit_) writeOut(operationName::textOutput, false);
  }
  // putText for a text with line feeds, or one that fills the buffer.
  void putLines(std::string_view text);
  // Inline, as every line passes here. Both bytes of the longest line end
  // are stored, in one fixed move, a shorter one's second overwritten later.
  void putLineEnd(std::string_view operation) {
    holdLineEnd();
    if (end_ >= limit_ || mode_ != BufferMode::block) writeOutAtLineEnd(operation);
  }
  void holdLineEnd() {
    std::memcpy(end_, lineEnd_.data(), detail::maxLineEndBytes);
    end_ += lineEndSize_;
    limit_ += lineEndSize_ - 1;
  }
  void writeOutAtLineEnd(std::string_view operation);
  // The write rule: every full buffer is written, and in line mode, or
  // unbuffered, `atLineEnd` writes all that is held. A write that fails, or
  // that an interruption stops or follows, raises, naming `operation`; what
  // was staged after its buffer never leaves.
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
  // it, the compiler pairs a line end's two adds into vector instructions
  // that cost 0.15 instructions a byte of prose more.
  char* limit_;
  std::unique_ptr<char[]> staged_;
  char* start_;  // the first byte held, not yet written
  char* end_;    // where the next byte goes
};

// The three standard streams, each made at its first use, when its buffering
// mode is chosen, and kept until the process ends.
class StandardStreams {
 public:
  explicit StandardStreams(platform::Descriptors& descriptors) : descriptors_(descriptors) {}

  InputStream& input() {
    if (!input_) input_.emplace(descriptors_);
    return *input_;
  }
  OutputStream& output();
  OutputStream& error();
  // Null until made: for the memory-exhaustion path, which must make nothing.
  OutputStream* outputIfMade() { return output_ ? &*output_ : nullptr; }

 private:
  platform::Descriptors& descriptors_;
  std::optional<InputStream> input_;
  std::optional<OutputStream> output_;
  std::optional<OutputStream> error_;
};

}  // namespace xox
