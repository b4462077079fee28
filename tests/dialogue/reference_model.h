#pragma once

// What the streams and the dialogue must do, worked out a character at a
// time from their rules rather than from how the streams do it, over a
// scripted stand-in for the descriptors that records every call as the fake
// descriptors do. The tests run the real streams over the fake with the same
// script and hold them to these calls.
//
// The rules: output is held as it leaves, each line feed of any text as the
// descriptors' line end, which counts as one character. A buffer holds
// streamBufferSize characters (an unbuffered stream one) and is written the
// moment its last character is held; a line-buffered or unbuffered stream
// also writes what it holds at each line end. A write goes on after short
// writes and after calls a signal cut short, fails on a call that takes
// nothing, and looks at the interruption before every call and after it.
// A write that fails or meets the interruption ends the operation; its
// unwritten bytes stay held, as a buffer that is still full, and nothing
// more of the operation is held. The flush writes what is held, to the end,
// whatever the interruption, and ignores a failure. Line input hands out the
// bytes up to the next line feed, reading a read's worth whenever it holds
// no whole line; the last line needs no terminator.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogue/dialogue.h"
#include "dialogue/fake_descriptors.h"
#include "dialogue/sizes.h"
#include "dialogue/stream_error.h"
#include "dialogue/streams.h"
#include "translation/translation.h"

namespace xox::testing {

// A line's translation by the rule: each consonant, then insertedVowel, then
// the consonant again; every other byte as it is.
inline std::string translated(std::string_view line) {
  std::string translation;
  translation.reserve(3 * line.size());
  for (const char character : line) {
    translation += character;
    if (listOfVocals.find(character) != std::string_view::npos) {
      translation += insertedVowel;
      translation += character;
    }
  }
  return translation;
}

// A byte that the translation copies as it is, and that ends no line: for
// lines whose length alone matters.
inline char plainByte() {
  for (const char candidate : std::string_view("aeiouy_.-0123456789")) {
    if (listOfVocals.find(candidate) == std::string_view::npos) {
      return candidate;
    }
  }
  for (int value = 1; value < 256; ++value) {
    const auto candidate = static_cast<char>(value);
    if (candidate != '\n' && listOfVocals.find(candidate) == std::string_view::npos) {
      return candidate;
    }
  }
  return '\0';
}

// What one write call meets.
struct WriteOutcome {
  static constexpr std::size_t all = SIZE_MAX;
  std::size_t taken = all;  // bytes it takes, at most those offered
  int error = 0;            // the error number it fails with, if any
  bool interrupts = false;  // Ctrl-C comes while it runs
};

// What each write call on a descriptor meets, by the call's number counting
// from 1; a call not named takes all it is offered, or at most the limit
// that the run is given.
using WritePlan = std::map<std::size_t, WriteOutcome>;

// One read as a test scripts it: bytes, or a failure, and whether Ctrl-C
// comes while it waits.
struct ScriptedRead {
  std::string bytes;
  int error = 0;
  bool interrupts = false;
};
using ReadScript = std::vector<ScriptedRead>;

// `bytes` as reads of `readSize`, the last with the rest.
inline ReadScript inReads(std::string_view bytes, std::size_t readSize) {
  ReadScript reads;
  for (std::size_t at = 0; at < bytes.size(); at += readSize) {
    reads.push_back({std::string(bytes.substr(at, readSize))});
  }
  return reads;
}

// Hands the fake the reads, and has its write calls on `descriptor` meet
// the plan, each taking at most `takenAtMost`.
inline void script(FakeDescriptors& fake, const ReadScript& reads, const WritePlan& plan,
                   std::size_t takenAtMost = WriteOutcome::all,
                   int descriptor = platform::standardOutput) {
  for (const ScriptedRead& read : reads) {
    if (read.interrupts) {
      fake.duringRead([&fake] { fake.requestInterruption(); }, read.bytes);
    } else if (read.error != 0) {
      fake.failRead(read.error);
    } else {
      fake.deliver(read.bytes);
    }
  }
  auto calls = std::make_shared<std::size_t>(0);
  fake.onWrite = [&fake, plan, takenAtMost, descriptor, calls](int to, std::string_view bytes) {
    if (to != descriptor) return platform::IoResult{bytes.size(), 0};
    const auto found = plan.find(++*calls);
    const WriteOutcome outcome = found == plan.end() ? WriteOutcome{takenAtMost} : found->second;
    if (outcome.interrupts) fake.requestInterruption();
    if (outcome.error != 0) return platform::IoResult{0, outcome.error};
    return platform::IoResult{std::min(outcome.taken, bytes.size()), 0};
  };
}

// How a model operation ends when it does not complete: the message of the
// stream error the real one raises, or "interrupted".
struct ModelEnding {
  std::string message;
};

inline std::string failureMessage(int error, std::string_view operation,
                                  std::string_view streamName) {
  return StreamError::fromErrorNumber(error, operation, streamName).message();
}

// The descriptors as the model sees them: the scripted reads, the planned
// writes, the interruption, and every call, recorded as the fake records it.
class ModelDescriptors {
 public:
  ModelDescriptors(ReadScript reads, WritePlan plan, std::string lineEnd,
                   std::size_t takenAtMost = WriteOutcome::all)
      : reads_(std::move(reads)),
        plan_(std::move(plan)),
        takenAtMost_(takenAtMost),
        lineEnd_(std::move(lineEnd)) {}

  ScriptedRead read() {
    ScriptedRead next = next_ < reads_.size() ? reads_[next_++] : ScriptedRead{};
    if (next.interrupts) interrupted = true;
    if (next.error != 0) next.bytes.clear();
    calls.push_back(
        {DescriptorCall::Kind::read, platform::standardInput, detail::readBytes, next.bytes});
    return next;
  }
  platform::IoResult write(std::string_view bytes) {
    const auto found = plan_.find(++writes_);
    const WriteOutcome outcome = found == plan_.end() ? WriteOutcome{takenAtMost_} : found->second;
    if (outcome.interrupts) interrupted = true;
    const std::size_t taken = outcome.error != 0 ? 0 : std::min(outcome.taken, bytes.size());
    calls.push_back({DescriptorCall::Kind::write, platform::standardOutput, bytes.size(),
                     std::string(bytes.substr(0, taken))});
    return {taken, outcome.error};
  }
  const std::string& lineEnd() const { return lineEnd_; }

  bool interrupted = false;
  std::vector<DescriptorCall> calls;

 private:
  ReadScript reads_;
  std::size_t next_ = 0;
  WritePlan plan_;
  std::size_t takenAtMost_;
  std::size_t writes_ = 0;
  std::string lineEnd_;
};

// Standard output by the rules, a character at a time.
class ModelOutput {
 public:
  ModelOutput(ModelDescriptors& descriptors, BufferMode mode)
      : descriptors_(descriptors),
        mode_(mode),
        capacity_(mode == BufferMode::none ? 1 : streamBufferSize) {}

  void putText(std::string_view text) {
    while (!text.empty()) {
      if (text.front() == '\n') {
        put('\n', operationName::textOutput);
        text.remove_prefix(1);
        continue;
      }
      // The characters up to the next line feed, as many at once as leave
      // the buffer short of full: the same as one at a time, only faster.
      if (full_) write(operationName::textOutput);
      const std::string_view window = text.substr(0, capacity_ - characters_ - 1);
      const std::size_t run = std::min(window.find('\n'), window.size());
      held_ += text.substr(0, run);
      characters_ += run;
      text.remove_prefix(run);
      if (!text.empty() && text.front() != '\n') {
        put(text.front(), operationName::textOutput);
        text.remove_prefix(1);
      }
    }
  }
  void putTranslation(std::string_view line) { putText(translated(line)); }
  void putLineEnd() { put('\n', operationName::characterOutput); }
  void putLine(std::string_view text) {
    putText(text);
    putLineEnd();
  }
  void flush() {
    std::string_view rest = held_;
    writeAll(rest, false);
    held_ = std::string(rest);
    if (held_.empty()) {
      characters_ = 0;
      full_ = false;
    }
  }

 private:
  void put(char character, std::string_view operation) {
    // A buffer whose write failed is still full: it goes before anything
    // more is held.
    if (full_) write(operation);
    const bool lineEnd = character == '\n';
    held_ += lineEnd ? std::string_view(descriptors_.lineEnd()) : std::string_view(&character, 1);
    ++characters_;
    if (characters_ == capacity_ || (lineEnd && mode_ != BufferMode::block)) write(operation);
  }
  void write(std::string_view operation) {
    std::string_view rest = held_;
    const int error = writeAll(rest, true);
    held_ = std::string(rest);
    if (error != 0 || descriptors_.interrupted) {
      full_ = true;
      throw ModelEnding{descriptors_.interrupted
                            ? std::string("interrupted")
                            : failureMessage(error, operation, streamName::output)};
    }
    characters_ = 0;
    full_ = false;
  }
  // Writes `rest` to its end, or to the failure, or, when `stop`, to the
  // interruption; returns the failure's error number, or 0.
  int writeAll(std::string_view& rest, bool stop) {
    while (!rest.empty()) {
      if (stop && descriptors_.interrupted) return 0;
      const platform::IoResult result = descriptors_.write(rest);
      if (result.failed()) {
        if (result.error == EINTR) continue;
        return result.error;
      }
      if (result.count == 0) return ENOSPC;
      rest.remove_prefix(result.count);
    }
    return 0;
  }

  ModelDescriptors& descriptors_;
  BufferMode mode_;
  std::size_t capacity_;
  std::string held_;
  std::size_t characters_ = 0;
  bool full_ = false;
};

// Line input by the rules.
class ModelInput {
 public:
  explicit ModelInput(ModelDescriptors& descriptors) : descriptors_(descriptors) {}

  std::string readLine() {
    for (;;) {
      const std::size_t lineFeed = held_.find('\n');
      if (lineFeed != std::string::npos) {
        std::string line = held_.substr(0, lineFeed);
        held_.erase(0, lineFeed + 1);
        return handedOut(std::move(line));
      }
      const ScriptedRead read = descriptors_.read();
      if (descriptors_.interrupted) throw ModelEnding{"interrupted"};
      if (read.error == EINTR) continue;
      if (read.error != 0) {
        throw ModelEnding{failureMessage(read.error, operationName::lineInput, streamName::input)};
      }
      if (read.bytes.empty()) {
        if (held_.empty()) throw ModelEnding{StreamError::endOfFile().message()};
        return handedOut(std::exchange(held_, {}));
      }
      held_ += read.bytes;
    }
  }

 private:
  std::string handedOut(std::string line) const {
    if (descriptors_.interrupted) throw ModelEnding{"interrupted"};
    return line;
  }

  ModelDescriptors& descriptors_;
  std::string held_;
};

// The calls a run of the dialogue makes, and what ended it, with the flush
// that ends every run.
struct DialogueRun {
  std::vector<DescriptorCall> calls;
  std::string ending;
};

// Standard output a console (line mode) or a pipe or file (block mode).
inline DialogueRun modelDialogue(const ReadScript& reads, const WritePlan& plan,
                                 const std::string& lineEnd, bool console,
                                 std::size_t takenAtMost = WriteOutcome::all) {
  ModelDescriptors descriptors(reads, plan, lineEnd, takenAtMost);
  ModelOutput output(descriptors, console ? BufferMode::line : BufferMode::block);
  ModelInput input(descriptors);
  DialogueRun run;
  try {
    for (;;) {
      output.putLine(prompt);
      const std::string line = input.readLine();
      output.putText(label);
      output.putTranslation(line);
      output.putLineEnd();
      for (const std::string_view closing : closingLines) output.putLine(closing);
    }
  } catch (const ModelEnding& ending) {
    run.ending = ending.message;
  }
  output.flush();
  run.calls = std::move(descriptors.calls);
  return run;
}

// The real dialogue over the fake with the same script, its streams made as
// the process's are.
inline DialogueRun realDialogue(const ReadScript& reads, const WritePlan& plan,
                                const std::string& lineEnd, bool console,
                                std::size_t takenAtMost = WriteOutcome::all) {
  FakeDescriptors fake;
  fake.lineEndForm = lineEnd;
  fake.characterDevice[platform::standardOutput] = console;
  script(fake, reads, plan, takenAtMost);
  const auto streams = std::make_unique<StandardStreams>(fake);
  DialogueRun run;
  try {
    xox::run(Line(), *streams);
  } catch (const StreamError& error) {
    run.ending = error.message();
  } catch (const Interrupted&) {
    run.ending = "interrupted";
  }
  streams->output().flush();
  run.calls = std::move(fake.calls);
  return run;
}

// Where two lists of calls first differ, said for a reader, or empty when
// they are the same.
inline std::string firstDifference(const std::vector<DescriptorCall>& expected,
                                   const std::vector<DescriptorCall>& actual) {
  const auto describe = [](const DescriptorCall& call) {
    const bool read = call.kind == DescriptorCall::Kind::read;
    std::string text = std::string(read ? "read" : "write") + " on " +
                       std::to_string(call.descriptor) + " of " + std::to_string(call.size) +
                       (read ? " bringing " : " taking ") + std::to_string(call.bytes.size());
    const std::string_view start = std::string_view(call.bytes).substr(0, 40);
    return text + " bytes \"" + std::string(start) + (call.bytes.size() > 40 ? "...\"" : "\"");
  };
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    if (i < expected.size() && i < actual.size() && expected[i] == actual[i]) continue;
    std::string text = "call " + std::to_string(i + 1) + " of " + std::to_string(expected.size()) +
                       " expected, " + std::to_string(actual.size()) + " made: expected ";
    text += i < expected.size() ? describe(expected[i]) : std::string("none");
    text += ", made ";
    text += i < actual.size() ? describe(actual[i]) : std::string("none");
    return text;
  }
  return {};
}

}  // namespace xox::testing
