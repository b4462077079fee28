#include "dialogue/dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogue/fake_descriptors.h"
#include "dialogue/reference_model.h"
#include "dialogue/stream_error.h"
#include "dialogue/stream_test_support.h"
#include "dialogue/transcript.h"
#include "edge_offsets.h"

namespace xox {
namespace {

using Sizes = std::vector<std::size_t>;
using testing::cycle;
using testing::DialogueRun;
using testing::FakeDescriptors;
using testing::promptLine;
using testing::ReadScript;
using testing::translated;
using testing::WriteOutcome;
using testing::WritePlan;

using testing::aBuffer;
using testing::aRead;
using testing::lineEndForms;

// Runs the dialogue over `fake` until it stops, and returns what stopped it.
std::string runUntilStopped(FakeDescriptors& fake) {
  const auto streams = std::make_unique<StandardStreams>(fake);
  try {
    run(Line("ignored"), *streams);
  } catch (const StreamError& error) {
    streams->output().flush();
    return error.message();
  } catch (const Interrupted&) {
    streams->output().flush();
    return "interrupted";
  }
}

// The sizes of the writes that a line output of `text` makes in line mode
// from an empty buffer, in characters: at each line end, whether a line
// feed inside the text or the terminator, what is held; before it, every
// full buffer.
Sizes lineModeWrites(std::string_view text) {
  Sizes writes;
  for (;;) {
    const std::size_t lineFeed = text.find('\n');
    const std::size_t characters = std::min(lineFeed, text.size());
    writes.insert(writes.end(), characters / aBuffer, aBuffer);
    writes.push_back(characters % aBuffer + 1);
    if (lineFeed == std::string_view::npos) return writes;
    text.remove_prefix(lineFeed + 1);
  }
}

std::string countingUp(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < size; ++i) text += "Hello, world! 42 times."[i % 23];
  return text;
}

TEST(Dialogue, TwoLinesThenEndOfInputOnAConsole) {
  const std::vector<std::string> lines = {"Hello", "Yes, 42!"};
  FakeDescriptors fake;
  fake.characterDevice[0] = fake.characterDevice[1] = true;
  for (const std::string& line : lines) fake.deliverInReads(line + "\n", aRead);
  EXPECT_EQ(runUntilStopped(fake), "<stdin>: hGetLine: end of file");
  EXPECT_EQ(fake.written(1), cycle(lines[0]) + cycle(lines[1]) + promptLine);
  // Each line leaves at its line ends, in as many full buffers as it fills
  // before them, so every prompt is out before the read that follows it.
  using K = testing::DescriptorCall::Kind;
  Sizes sizes;
  std::vector<K> order;
  const auto lineOutput = [&](std::string_view text) {
    for (const std::size_t size : lineModeWrites(text)) {
      sizes.push_back(size);
      order.push_back(K::write);
    }
  };
  lineOutput(prompt);
  for (const std::string& line : lines) {
    order.insert(order.end(), (line.size() + 1 + aRead - 1) / aRead, K::read);
    lineOutput(std::string(label) + translated(line));
    for (const std::string_view closing : closingLines) lineOutput(closing);
    lineOutput(prompt);
  }
  order.push_back(K::read);
  EXPECT_EQ(fake.writeSizes(1), sizes);
  std::vector<K> calls;
  for (const auto& call : fake.calls) calls.push_back(call.kind);
  EXPECT_EQ(calls, order);
}

// The characters of `text` where a buffer may end: its start, either side of
// each line feed, and its end, each `at` on.
void addEdges(std::vector<std::size_t>& edges, std::size_t at, std::string_view text) {
  edges.push_back(at);
  for (std::size_t lineFeed = text.find('\n'); lineFeed != std::string_view::npos;
       lineFeed = text.find('\n', lineFeed + 1)) {
    edges.insert(edges.end(), {at + lineFeed, at + lineFeed + 1});
  }
  edges.push_back(at + text.size());
}

// In block mode a buffer is written the moment its last character is held,
// and only then, wherever that falls in a cycle: in the prompt, at its line
// end, in the label, at a translation's start, at a translation step's end
// and at the translation's end, at its terminator, among the closing lines
// and in the next prompt; a line end counting as one character in either
// form. The write that carries that buffer may fail or meet Ctrl-C there:
// the cycle stops with the operation that was running, what the buffer did
// not get out leaves in the flush, and nothing after it does. Every call is
// held to the rules' model.
TEST(Dialogue, ABlockIsWrittenWhenFullWhereverItFallsInACycle) {
  // The second line's cycle is swept: a line of more than a translation
  // step, after a first line whose length puts the buffer's end on each
  // character near each edge of it.
  const std::string stepLine = countingUp(detail::translationStep + detail::translationStep / 3);
  const std::string lastLine = "Hi";
  std::size_t closingCharacters = 0;
  for (const std::string_view closing : closingLines) closingCharacters += closing.size() + 1;
  // Characters before the second cycle, with an empty first line.
  const std::size_t beforeSecond = prompt.size() + 1 + label.size() + 1 + closingCharacters;
  // The edges of the second cycle, counted from its start.
  std::vector<std::size_t> edges;
  addEdges(edges, 0, std::string(prompt) + '\n');
  const std::size_t labelAt = prompt.size() + 1;
  addEdges(edges, labelAt, label);
  const std::size_t translationAt = labelAt + label.size();
  const std::size_t translation = translated(stepLine).size();
  edges.push_back(translationAt +
                  translated(std::string_view(stepLine).substr(0, detail::translationStep)).size());
  std::size_t closingAt = translationAt + translation;
  edges.push_back(closingAt);
  ++closingAt;
  for (const std::string_view closing : closingLines) {
    addEdges(edges, closingAt, std::string(closing) + '\n');
    closingAt += closing.size() + 1;
  }
  addEdges(edges, closingAt, std::string(prompt) + '\n');

  const std::vector<std::pair<const char*, std::vector<std::pair<std::size_t, WriteOutcome>>>>
      troubles = {{"nothing", {}},
                  {"EPIPE", {{0, {0, EPIPE}}}},
                  {"Ctrl-C", {{0, {WriteOutcome::all, 0, true}}}},
                  {"half, then ENOSPC", {{0, {aBuffer / 2}}, {1, {0, ENOSPC}}}},
                  {"nothing taken", {{0, {0}}}}};
  const std::vector<std::size_t> ends =
      testing::aroundEdges(edges, 3, 0, closingAt + prompt.size() + 1);
  for (const std::string lineEnd : lineEndForms) {
    for (const std::size_t end : ends) {
      const std::size_t firstLine = (aBuffer - (beforeSecond + end) % aBuffer) % aBuffer;
      // The write whose buffer ends there.
      const std::size_t write = (beforeSecond + firstLine + end) / aBuffer;
      std::string input(firstLine, testing::plainByte());
      input += '\n' + stepLine + '\n';
      input += lastLine + '\n';
      const ReadScript reads = testing::inReads(input, aRead);
      for (const auto& [trouble, outcomes] : troubles) {
        WritePlan plan;
        for (const auto& [after, outcome] : outcomes) plan[write + after] = outcome;
        const DialogueRun expected = testing::modelDialogue(reads, plan, lineEnd, false);
        const DialogueRun actual = testing::realDialogue(reads, plan, lineEnd, false);
        const std::string where = std::string(trouble) + " at the buffer ending " +
                                  std::to_string(end) + " characters into the second cycle" +
                                  ", line ends of " + std::to_string(lineEnd.size());
        ASSERT_EQ(actual.ending, expected.ending) << where;
        ASSERT_EQ(testing::firstDifference(expected.calls, actual.calls), "") << where;
      }
    }
  }
}

// An input as a test gives it: its name, and its reads.
struct Input {
  std::string name;
  ReadScript reads;
};

// The inputs the dialogue is run on, in reads as from a file and, where
// they are short, in short reads as from a pipe.
std::vector<Input> inputs() {
  std::string everyValue;
  for (int value = 0; value < 256; ++value) everyValue += static_cast<char>(value);
  for (int value = 255; value >= 0; --value) everyValue += static_cast<char>(value);
  std::string shortLines;
  while (shortLines.size() < aRead) shortLines += "a\nbc\n\n";
  shortLines.resize(aRead);
  const std::vector<std::pair<std::string, std::string>> bytes = {
      {"no input", ""},
      {"two lines", "Hello\nYes, 42!\n"},
      {"many short lines in one read", shortLines + "\n"},
      {"a line longer than several reads", countingUp(3 * aRead + 5) + "\ntail\n"},
      {"a line longer than a block of line storage",
       countingUp(LineStorage::blockSize + aRead + 3) + "\n"},
      {"carriage returns", "a\r\nb\rc\n\r\n\r\rd\r"},
      {"empty lines", "\n\n\n"},
      {"every byte value", everyValue + "\n"},
      {"a last line without terminator", "abc\ndef"},
      {"a last line longer than a read without terminator", countingUp(2 * aRead + 3)},
      {"label lines that fill a buffer with their terminator, with their text, and past it",
       [] {
         std::string lines;
         for (std::size_t more = 0; more < 3; ++more) {
           if (aBuffer + more >= label.size() + 1) {
             lines += std::string(aBuffer + more - label.size() - 1, testing::plainByte()) + "\n";
           }
         }
         return lines;
       }()},
  };
  std::vector<Input> all;
  for (const auto& [name, input] : bytes) {
    for (const std::size_t readSize : {aRead, std::size_t{1}, std::min<std::size_t>(7, aRead)}) {
      // Short reads of long inputs are alike, and slow at a large buffer.
      if (readSize < aRead && input.size() > 600) continue;
      all.push_back(
          {name + " in reads of " + std::to_string(readSize), testing::inReads(input, readSize)});
    }
  }
  // Reads that a signal cuts short, that Ctrl-C cuts short, and that fail,
  // after reads of at most a read's worth.
  const auto then = [](std::string_view before, testing::ScriptedRead last) {
    ReadScript reads = testing::inReads(before, aRead);
    reads.push_back(std::move(last));
    return reads;
  };
  ReadScript signalled = then("Hel", {"", EINTR});
  for (const auto& read : testing::inReads("lo\nYes!\n", aRead)) signalled.push_back(read);
  all.push_back({"a signal between reads", signalled});
  all.push_back({"Ctrl-C while a line is read", then("Hello\nYe", {"", 0, true})});
  all.push_back({"Ctrl-C during a read that brings a line",
                 then("Hel", {std::string("lo\n").substr(0, aRead), 0, true})});
  all.push_back({"a read that fails", then("Hello\nYe", {"", EIO})});
  return all;
}

// The dialogue's calls for every kind of input, on a console and on a pipe
// or file, in either line-end form, with writes that go through, fail, fall
// short or meet Ctrl-C: exactly the rules' calls, and the same ending.
TEST(Dialogue, MakesTheCallsOfTheRulesForEveryKindOfInput) {
  const std::vector<std::pair<const char*, WritePlan>> troubles = {
      {"nothing", {}},
      {"EPIPE at the second write", {{2, {0, EPIPE}}}},
      {"Ctrl-C in the third write", {{3, {WriteOutcome::all, 0, true}}}},
      {"a byte at a time at first, then a signal", {{1, {1}}, {2, {1}}, {3, {0, EINTR}}}},
      {"nothing taken at the fourth write", {{4, {0}}}}};
  for (const Input& input : inputs()) {
    for (const bool console : {true, false}) {
      for (const std::string lineEnd : lineEndForms) {
        for (const auto& [trouble, plan] : troubles) {
          const DialogueRun expected = testing::modelDialogue(input.reads, plan, lineEnd, console);
          const DialogueRun actual = testing::realDialogue(input.reads, plan, lineEnd, console);
          const std::string where = input.name + ", " + (console ? "console" : "file") +
                                    ", line ends of " + std::to_string(lineEnd.size()) + ", " +
                                    trouble;
          ASSERT_EQ(actual.ending, expected.ending) << where;
          ASSERT_EQ(testing::firstDifference(expected.calls, actual.calls), "") << where;
        }
      }
    }
  }
}

TEST(Dialogue, EndOfInputAtTheFirstReadLeavesOnlyThePrompt) {
  FakeDescriptors fake;
  EXPECT_EQ(runUntilStopped(fake), "<stdin>: hGetLine: end of file");
  EXPECT_EQ(fake.written(1), promptLine);
  EXPECT_EQ(fake.readSizes().size(), 1u);
}

TEST(Dialogue, EveryLineIsTranslatedAloneAndNothingIsCarriedOver) {
  FakeDescriptors fake;
  // Longer than two reads, and gathered over three.
  const std::string longLine(2 * aRead + aRead / 2, 'k');
  const std::vector<std::string> lines = {"", "   ", "quit", "quit", longLine};
  fake.deliverInReads("\n   \nquit\nquit\n", aRead);
  fake.deliverInReads(longLine + "\n", aRead);
  EXPECT_EQ(runUntilStopped(fake), "<stdin>: hGetLine: end of file");
  std::string expected;
  for (const std::string& line : lines) expected += cycle(line);
  expected += promptLine;
  EXPECT_TRUE(fake.written(1) == expected);
}

TEST(Dialogue, StopsWithoutTheLabelLineWhenInterruptedWhileReading) {
  FakeDescriptors fake;
  fake.deliverInReads("first\n", aRead);
  fake.interruptDuringRead();
  EXPECT_EQ(runUntilStopped(fake), "interrupted");
  EXPECT_EQ(fake.written(1), cycle("first") + promptLine);
}

// The write after the first read fails: the cycle stops there, with no
// further read, and with the operation that made the write.
TEST(Dialogue, AFailedWriteStopsTheCycle) {
  const std::size_t beforeTheRead = lineModeWrites(prompt).size();
  const WritePlan plan = {{beforeTheRead + 1, {0, EPIPE}}};
  const ReadScript reads = testing::inReads("a\nb\n", aRead);
  const DialogueRun run = testing::realDialogue(reads, plan, "\n", true);
  std::size_t readCalls = 0;
  for (const auto& call : run.calls) readCalls += call.kind == testing::DescriptorCall::Kind::read;
  EXPECT_EQ(readCalls, 1u) << "no further reads after the failure";
  EXPECT_EQ(run.ending, testing::modelDialogue(reads, plan, "\n", true).ending);
  // A label line that fits a buffer leaves at its terminator.
  if (label.find('\n') == std::string_view::npos && label.size() + 1 < aBuffer) {
    EXPECT_EQ(run.ending.rfind("<stdout>: hPutChar: resource vanished", 0), 0u) << run.ending;
  }
}

}  // namespace
}  // namespace xox
