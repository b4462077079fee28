#include "dialogue/streams.h"

#include <cerrno>
#include <cstring>

#include "dialogue/ending_reserve.h"

namespace xox {

void raiseInterrupted() {
  raiseEnding([] { return Interrupted(); });
}

int writeAll(platform::Descriptors& descriptors, int descriptor, std::string_view& bytes,
             OnInterruption onInterruption) noexcept {
  while (!bytes.empty()) {
    if (onInterruption == OnInterruption::stop && descriptors.interruptionRequested()) return 0;
    const platform::IoResult result = descriptors.write(descriptor, bytes.data(), bytes.size());
    if (result.failed()) {
      if (result.error == EINTR) continue;
      return result.error;
    }
    // A write that makes no progress would be retried for ever.
    if (result.count == 0) return ENOSPC;
    bytes.remove_prefix(result.count);
  }
  return 0;
}

// Room for a line shorter than a read, kept in front, and a read after it.
InputStream::InputStream(platform::Descriptors& descriptors)
    : descriptors_(descriptors), buffer_(new char[2 * detail::readBytes]) {}

LineParts InputStream::gatheredLine() {
  // Only a line gathered last time leaves anything to give back.
  if (!gathered_.empty()) gathered_.clear();
  for (std::string_view line;;) {
    if (takeEndedLine(line)) {
      if (gathered_.empty()) return handedOut(LineParts(line));
      gathered_.append(line);
      return handedOut(gathered_.parts());
    }
    char* const held = buffer_.get() + readPosition_;
    const std::size_t heldSize = writePosition_ - readPosition_;
    if (gathered_.empty() && heldSize < detail::readBytes) {
      std::memmove(buffer_.get(), held, heldSize);
      writePosition_ = heldSize;
    } else {
      gathered_.append({held, heldSize});
      writePosition_ = 0;
    }
    readPosition_ = 0;
    if (!refill()) {
      // The last line of the input needs no terminator.
      if (!gathered_.empty()) return handedOut(gathered_.parts());
      if (writePosition_ == 0) raiseEnding(StreamError::endOfFile);
      readPosition_ = writePosition_;
      return handedOut(LineParts({buffer_.get(), writePosition_}));
    }
  }
}

bool InputStream::refill() {
  for (;;) {
    const platform::IoResult result = descriptors_.read(
        platform::standardInput, buffer_.get() + writePosition_, detail::readBytes);
    // Before the result: a read cut short by Ctrl-C reports nothing read,
    // which is no end of input.
    if (descriptors_.interruptionRequested()) raiseInterrupted();
    if (result.failed()) {
      if (result.error == EINTR) continue;  // a signal that asked for nothing
      raiseEnding([&] {
        return StreamError::fromErrorNumber(result.error, operationName::lineInput,
                                            streamName::input);
      });
    }
    writePosition_ += result.count;
    return result.count > 0;
  }
}

OutputStream::OutputStream(platform::Descriptors& descriptors, int descriptor,
                           std::string_view name, BufferMode mode)
    : descriptors_(descriptors),
      descriptor_(descriptor),
      name_(name),
      mode_(mode),
      lineEndSize_(descriptors.lineEnd().size()),
      staged_(new char[detail::stagingBytes + detail::translatedApartBytes]),
      start_(staged_.get()),
      end_(start_) {
  limit_ = start_ + capacity();
  std::copy_n(descriptors.lineEnd().data(), lineEndSize_, lineEnd_.begin());
}

void OutputStream::putLines(std::string_view text) {
  for (;;) {
    const std::size_t lineFeed = std::min(text.find('\n'), text.size());
    std::string_view bytes = text.substr(0, lineFeed);
    while (bytes.size() >= room()) {
      const std::size_t taken = room();
      end_ = std::copy_n(bytes.data(), taken, end_);
      bytes.remove_prefix(taken);
      writeOut(operationName::textOutput, false);
    }
    end_ = std::copy(bytes.begin(), bytes.end(), end_);
    if (lineFeed == text.size()) return;
    putLineEnd(operationName::textOutput);
    text.remove_prefix(lineFeed + 1);
  }
}

void OutputStream::putTranslationInSteps(std::string_view part) {
  while (!part.empty()) {
    const std::string_view step = part.substr(0, detail::translationStep);
    part.remove_prefix(step.size());
    if constexpr (detail::translatedApartBytes != 0) {
      // A vowel that is a line feed makes line ends, put as any text's.
      char* const apart = staged_.get() + detail::stagingBytes;
      putText({apart, static_cast<std::size_t>(ma(step, apart) - apart)});
    } else {
      putTranslatedStep(step);
    }
  }
}

void OutputStream::writeOutAtLineEnd(std::string_view operation) {
  // Past the limit only where the buffer was full before it, which a failed
  // write leaves: that buffer goes first, without it.
  if (end_ > limit_) {
    end_ -= lineEndSize_;
    limit_ -= lineEndSize_ - 1;
    writeOut(operation, false);
    holdLineEnd();
  }
  writeOut(operation, true);
}

void OutputStream::writeOut(std::string_view operation, bool atLineEnd) {
  // Only a translation runs on past a full buffer, and it holds no line end:
  // each buffer after the first is streamBufferSize bytes.
  while (end_ >= limit_) {
    writeHeld(limit_, operation);
    limit_ = start_ + capacity();
  }
  if (atLineEnd && mode_ != BufferMode::block) {
    writeHeld(end_, operation);
    limit_ = start_ + capacity();
  }
  if (start_ == staged_.get()) return;
  // What a full buffer left is moved to the front, so that a step's
  // translation always has room after it.
  const auto held = static_cast<std::size_t>(end_ - start_);
  std::memmove(staged_.get(), start_, held);
  limit_ -= start_ - staged_.get();
  start_ = staged_.get();
  end_ = start_ + held;
}

void OutputStream::writeHeld(char* upTo, std::string_view operation) {
  std::string_view held(start_, static_cast<std::size_t>(upTo - start_));
  const int error = writeAll(descriptors_, descriptor_, held, OnInterruption::stop);
  if (error != 0 || descriptors_.interruptionRequested()) {
    // What was staged after this buffer never leaves; what of it was not
    // written stays held at the front, as a full buffer, the first to go.
    std::memmove(staged_.get(), upTo - held.size(), held.size());
    start_ = staged_.get();
    end_ = limit_ = start_ + held.size();
    // A reader that quit at the same Ctrl-C, or a write the interruption
    // cut short, is part of the interruption, not a failure.
    if (descriptors_.interruptionRequested()) raiseInterrupted();
    raiseEnding([&] { return StreamError::fromErrorNumber(error, operation, name_); });
  }
  start_ = upTo;
}

void OutputStream::flush() noexcept {
  std::string_view held(start_, static_cast<std::size_t>(end_ - start_));
  writeAll(descriptors_, descriptor_, held, OnInterruption::carryOn);
  start_ = end_ - held.size();
  if (held.empty()) {
    start_ = end_ = staged_.get();
    limit_ = start_ + capacity();
  }
}

OutputStream& StandardStreams::output() {
  if (!output_) {
    const bool device = descriptors_.isCharacterDevice(platform::standardOutput);
    output_.emplace(descriptors_, platform::standardOutput, streamName::output,
                    device ? BufferMode::line : BufferMode::block);
  }
  return *output_;
}

OutputStream& StandardStreams::error() {
  if (!error_) {
    error_.emplace(descriptors_, platform::standardError, streamName::error, BufferMode::none);
  }
  return *error_;
}

}  // namespace xox
