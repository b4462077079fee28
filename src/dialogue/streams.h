#pragma once

// The standard streams: 512-byte buffers over the platform's descriptors,
// line input, text output with line or block buffering, and flush. Every
// failure is raised as a StreamError; an interruption as Interrupted.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "translation/translation.h"

namespace xox {

inline constexpr std::size_t streamBufferSize = 512;

// When held output is written to the descriptor.
enum class BufferMode {
  line,    // at every line terminator, and whenever the buffer is full
  block,   // whenever the buffer is full, and at flush
  none,    // every byte at once
};

class InputStream {
 public:
  InputStream(platform::Descriptors& descriptors, BufferMode mode);

  // The next line, without its terminator. The last line of the input needs
  // no terminator. Raises StreamError at end of input or on a failed read.
  Line readLine();

  // Reading is the same in either mode; the mode is kept for what it tells.
  BufferMode mode() const { return mode_; }

 private:
  // One read of up to a buffer's worth; false at end of input.
  bool refill();

  platform::Descriptors& descriptors_;
  BufferMode mode_;
  std::array<char, streamBufferSize> buffer_;
  std::size_t readPosition_ = 0;
  std::size_t writePosition_ = 0;
};

class OutputStream {
 public:
  OutputStream(platform::Descriptors& descriptors, int descriptor, std::string_view name,
               BufferMode mode);

  // Text output of the pieces, one after another, then the line terminator as
  // a character output of its own.
  void writeLine(std::initializer_list<std::string_view> pieces);
  // Writes out whatever is held.
  void flush();
  // Writes out what is held, ignoring failures; for when nothing else may be
  // attempted any more (memory has run out). Allocates nothing.
  void flushQuietly() noexcept;

  BufferMode mode() const { return mode_; }

 private:
  void put(std::string_view text, std::string_view operation);
  void putCharacter(char character);
  // Writes out the held bytes, continuing after short writes. Returns the
  // runtime's error number, or 0; what could not be written stays held.
  int writeOutHeld() noexcept;
  void writeOutHeldOrRaise(std::string_view operation);
  void raiseIfInterrupted();

  platform::Descriptors& descriptors_;
  int descriptor_;
  std::string_view name_;
  BufferMode mode_;
  std::array<char, streamBufferSize> buffer_;
  std::size_t readPosition_ = 0;
  std::size_t writePosition_ = 0;
};

// The three standard streams, each made at its first use and kept until the
// process ends; the buffering mode is chosen then, once.
class StandardStreams {
 public:
  explicit StandardStreams(platform::Descriptors& descriptors);
  ~StandardStreams();

  InputStream& input();
  OutputStream& output();
  OutputStream& error();
  // Standard output if it has been made, else null: for the memory-exhaustion
  // path, which must not make anything.
  OutputStream* outputIfMade() const { return output_.get(); }

 private:
  platform::Descriptors& descriptors_;
  std::unique_ptr<InputStream> input_;
  std::unique_ptr<OutputStream> output_;
  std::unique_ptr<OutputStream> error_;
};

}  // namespace xox
