#include "dialogue/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dialogue/ending_reserve.h"
#include "dialogue/stream_error.h"

namespace xox {

namespace {
BufferMode modeForDevice(platform::Descriptors& descriptors, int descriptor) {
  return descriptors.isCharacterDevice(descriptor) ? BufferMode::line : BufferMode::block;
}

StreamError readError(int errorNumber) {
  return StreamError::fromErrorNumber(errorNumber, std::string(operationName::lineInput),
                                      std::string(streamName::input));
}

StreamError writeError(int errorNumber, std::string_view operation, std::string_view streamName) {
  return StreamError::fromErrorNumber(errorNumber, std::string(operation), std::string(streamName));
}
}  // namespace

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

InputStream::InputStream(platform::Descriptors& descriptors) : descriptors_(descriptors) {}

std::string InputStream::readLine() {
  std::string gathered;
  for (;;) {
    const char* start = buffer_.data() + readPosition_;
    const std::size_t available = writePosition_ - readPosition_;
    if (const void* found = std::memchr(start, '\n', available)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
      gathered.append(start, length);
      readPosition_ += length + 1;
      if (readPosition_ == writePosition_) readPosition_ = writePosition_ = 0;
      break;
    }
    gathered.append(start, available);
    readPosition_ = writePosition_ = 0;
    if (!refill()) {
      if (gathered.empty()) raiseEnding(StreamError::endOfFile);
      break;  // the last line of the input needs no terminator
    }
  }
  if (descriptors_.interruptionRequested()) raiseEnding([] { return Interrupted(); });
  return gathered;
}

bool InputStream::refill() {
  for (;;) {
    const platform::IoResult result =
        descriptors_.read(platform::standardInput, buffer_.data(), buffer_.size());
    // Checked before the result is looked at: a read cut short by Ctrl-C
    // reports nothing read, which must not be taken for end of input.
    if (descriptors_.interruptionRequested()) raiseEnding([] { return Interrupted(); });
    if (result.failed()) {
      if (result.error == EINTR) continue;  // a signal that asked for nothing
      raiseEnding([&] { return readError(result.error); });
    }
    writePosition_ = result.count;
    return result.count > 0;
  }
}

OutputStream::OutputStream(platform::Descriptors& descriptors, int descriptor,
                           std::string_view name, BufferMode mode)
    : descriptors_(descriptors), descriptor_(descriptor), name_(name), mode_(mode) {}

void OutputStream::writeLine(std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) put(piece, operationName::textOutput);
  raiseIfInterrupted();
  putCharacter('\n');
  raiseIfInterrupted();
}

void OutputStream::flush() {
  if (const int error = writeOutHeld(OnInterruption::carryOn)) {
    raiseEnding([&] { return writeError(error, operationName::flush, name_); });
  }
}

void OutputStream::flushQuietly() noexcept { writeOutHeld(OnInterruption::carryOn); }

void OutputStream::put(std::string_view text, std::string_view operation) {
  // An unbuffered stream sends every byte on its own.
  const std::size_t capacity = mode_ == BufferMode::none ? 1 : buffer_.size();
  while (!text.empty()) {
    const std::size_t taken = std::min(capacity - writePosition_, text.size());
    std::memcpy(buffer_.data() + writePosition_, text.data(), taken);
    writePosition_ += taken;
    text.remove_prefix(taken);
    if (writePosition_ == capacity) writeOutHeldOrRaise(operation);
  }
}

void OutputStream::putCharacter(char character) {
  put(std::string_view(&character, 1), operationName::characterOutput);
  if (mode_ == BufferMode::line && character == '\n') {
    writeOutHeldOrRaise(operationName::characterOutput);
  }
}

int OutputStream::writeOutHeld(OnInterruption onInterruption) noexcept {
  std::string_view held(buffer_.data() + readPosition_, writePosition_ - readPosition_);
  const int error = writeAll(descriptors_, descriptor_, held, onInterruption);
  readPosition_ = writePosition_ - held.size();
  if (held.empty()) readPosition_ = writePosition_ = 0;
  return error;
}

void OutputStream::writeOutHeldOrRaise(std::string_view operation) {
  const int error = writeOutHeld(OnInterruption::stop);
  // Checked first: a reader that quit at the same Ctrl-C, or a write the
  // interruption cut short, is part of the interruption, not a failure.
  raiseIfInterrupted();
  if (error != 0) raiseEnding([&] { return writeError(error, operation, name_); });
}

void OutputStream::raiseIfInterrupted() {
  if (descriptors_.interruptionRequested()) raiseEnding([] { return Interrupted(); });
}

InputStream& StandardStreams::input() {
  if (!input_) input_.emplace(descriptors_);
  return *input_;
}

OutputStream& StandardStreams::output() {
  if (!output_) {
    output_.emplace(descriptors_, platform::standardOutput, streamName::output,
                    modeForDevice(descriptors_, platform::standardOutput));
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
