#include "dialogue/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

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

// A plain text as a source, so that every text goes into the buffer one way.
class ViewSource final : public TextSource {
 public:
  explicit ViewSource(std::string_view text) : text_(text) {}
  std::size_t copyTo(char* out, std::size_t room) override {
    const std::size_t taken = std::min(room, text_.size());
    std::memcpy(out, text_.data(), taken);
    text_.remove_prefix(taken);
    return taken;
  }

 private:
  std::string_view text_;
};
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

LineParts InputStream::gatheredLine() {
  for (;;) {
    if (!(gathered_.empty() && moveRestToFront())) {
      gathered_.append({buffer_.data() + readPosition_, writePosition_ - readPosition_});
      readPosition_ = writePosition_ = 0;
    }
    if (!refill()) {
      // The last line of the input needs no terminator.
      if (!gathered_.empty()) return handedOut(gathered_.parts());
      if (writePosition_ == 0) raiseEnding(StreamError::endOfFile);
      readPosition_ = writePosition_;
      return handedOut(LineParts({buffer_.data(), writePosition_}));
    }
    if (std::size_t lineFeed = 0; takeLineFeed(lineFeed)) {
      readPosition_ = lineFeed + 1;
      // Nothing gathered before: the line lies whole in the buffer.
      if (gathered_.empty()) return handedOut(LineParts({buffer_.data(), lineFeed}));
      gathered_.append({buffer_.data(), lineFeed});
      return handedOut(gathered_.parts());
    }
  }
}

std::string_view InputStream::takeWholeLines() {
  // A line gathered last time is given back here as in readLine, which a run
  // of reads that each bring a line feed never reaches.
  if (!gathered_.empty()) gathered_.clear();
  if (readPosition_ >= wholeLinesEnd_) {
    // Every line feed is taken, so fewer bytes than a read are left, which
    // always go to the front. A read that brings no line feed leaves no
    // whole line: wholeLinesEnd_ is 0, and so is readPosition_.
    if (!moveRestToFront()) return {};
    if (!refill()) {
      endPending_ = true;
      return {};
    }
  }
  const std::string_view lines(buffer_.data() + readPosition_, wholeLinesEnd_ - readPosition_);
  readPosition_ = wholeLinesEnd_;
  // None of the rest is a line feed.
  untaken_ = 0;
  lineFeedWord_ = lineFeeds_.size() - 1;
  lineFeedsMarked_ = true;
  if (descriptors_.interruptionRequested()) raiseInterrupted();
  return lines;
}

bool InputStream::moveRestToFront() {
  const std::size_t rest = writePosition_ - readPosition_;
  if (rest >= streamBufferSize) return false;
  std::memmove(buffer_.data(), buffer_.data() + readPosition_, rest);
  readPosition_ = 0;
  writePosition_ = rest;
  return true;
}

bool InputStream::markLineFeeds() {
  if (lineFeedsMarked_) return false;
  detail::markLineFeeds(buffer_.data() + lineFeedsFrom_, writePosition_ - lineFeedsFrom_,
                        lineFeeds_);
  lineFeedsMarked_ = true;
  return true;
}

void InputStream::raiseInterrupted() {
  raiseEnding([] { return Interrupted(); });
}

bool InputStream::refill() {
  if (std::exchange(endPending_, false)) return false;
  for (;;) {
    char* const into = buffer_.data() + writePosition_;
    const platform::IoResult result =
        descriptors_.read(platform::standardInput, into, streamBufferSize);
    // Checked before the result is looked at: a read cut short by Ctrl-C
    // reports nothing read, which must not be taken for end of input.
    if (descriptors_.interruptionRequested()) raiseEnding([] { return Interrupted(); });
    if (result.failed()) {
      if (result.error == EINTR) continue;  // a signal that asked for nothing
      raiseEnding([&] { return readError(result.error); });
    }
    lineFeedsFrom_ = writePosition_;
    untaken_ = 0;
    lineFeedWord_ = lineFeeds_.size() - 1;
    // merge: stand-in for the search the translation no longer offers.
    std::size_t pastLast = result.count;
    while (pastLast > 0 && into[pastLast - 1] != '\n') --pastLast;
    wholeLinesEnd_ = pastLast == 0 ? 0 : writePosition_ + pastLast;
    // A read without a line feed leaves nothing to mark.
    lineFeedsMarked_ = pastLast == 0;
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
      limit_(buffer_.data() + capacity()) {
  std::copy_n(descriptors.lineEnd().data(), lineEndSize_, lineEnd_.begin());
}

PreparedLines OutputStream::prepare(std::span<const std::string_view> lines) const {
  PreparedLines prepared;
  prepared.lines_ = lines;
  for (std::string_view line : lines) {
    if (prepared.size_ + line.size() + lineEndSize_ > PreparedLines::maxBytes) {
      prepared.characters_ = std::numeric_limits<std::size_t>::max();
      return prepared;
    }
    std::copy(line.begin(), line.end(), prepared.bytes_.begin() + prepared.size_);
    std::copy_n(lineEnd_.begin(), lineEndSize_,
                prepared.bytes_.begin() + prepared.size_ + line.size());
    prepared.size_ += line.size() + lineEndSize_;
    prepared.characters_ += line.size() + 1;
  }
  return prepared;
}

void OutputStream::flush() noexcept { writeOutHeld(OnInterruption::carryOn); }

void OutputStream::putAndWrite(std::string_view text, std::string_view operation) {
  ViewSource source(text);
  put(source, operation);
}

void OutputStream::putAndWrite(TextSource& text, std::size_t ranOn, std::string_view operation) {
  for (;;) {
    writeFull(ranOn, operation);
    const std::size_t roomBefore = room();
    const std::size_t copied = text.copyTo(end_, roomBefore);
    if (copied < roomBefore) {
      end_ += copied;
      return;
    }
    ranOn = copied - roomBefore;
  }
}

void OutputStream::writeFull(std::size_t ranOn, std::string_view operation) {
  // What ran on past the full buffer leaves with the next one. Should this
  // write raise, it never leaves, as it would not have been made.
  const char* const pastFull = limit_;
  end_ = limit_;
  writeOutHeldOrRaise(operation);
  holdRunOn(pastFull, ranOn, operation);
}

void OutputStream::holdRunOn(const char* from, std::size_t size, std::string_view operation) {
  while (size >= room()) {
    const std::size_t taken = room();
    std::memmove(end_, from, taken);
    from += taken;
    size -= taken;
    end_ = limit_;
    writeOutHeldOrRaise(operation);
  }
  std::memmove(end_, from, size);
  end_ += size;
}

void OutputStream::putLineEnd() {
  // Only a buffer that a failed write left full has no room for it.
  if (end_ == limit_) writeOutHeldOrRaise(operationName::characterOutput);
  holdLineEnd();
  if (mode_ == BufferMode::line || end_ == limit_) {
    writeOutHeldOrRaise(operationName::characterOutput);
  }
}

int OutputStream::writeOutHeld(OnInterruption onInterruption) noexcept {
  std::string_view held(start_, static_cast<std::size_t>(end_ - start_));
  const int error = writeAll(descriptors_, descriptor_, held, onInterruption);
  start_ = end_ - held.size();
  if (held.empty()) {
    start_ = end_ = buffer_.data();
    limit_ = buffer_.data() + capacity();
  }
  return error;
}

void OutputStream::writeOutHeldOrRaise(std::string_view operation) {
  const int error = writeOutHeld(OnInterruption::stop);
  if (error != 0 || descriptors_.interruptionRequested()) raiseWriteFailure(error, operation);
}

void OutputStream::raiseWriteFailure(int error, std::string_view operation) {
  // Checked first: a reader that quit at the same Ctrl-C, or a write the
  // interruption cut short, is part of the interruption, not a failure.
  raiseIfInterrupted();
  raiseEnding([&] { return writeError(error, operation, name_); });
}

void OutputStream::raiseIfInterrupted() {
  if (descriptors_.interruptionRequested()) raiseEnding([] { return Interrupted(); });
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
