#include "dialogue/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dialogue/dialogue.h"
#include "dialogue/fake_descriptors.h"
#include "dialogue/stream_error.h"
#include "dialogue/stream_test_support.h"
#include "param_name.h"
#include "translation/whole_translation.h"

namespace xox {
namespace {

using Sizes = std::vector<std::size_t>;
using testing::FakeDescriptors;
using testing::joined;
using testing::raisedBy;
using testing::wholeOf;

// A label line whose text is `line`'s translation, written twice in `mode`:
// made as it is written from `line`'s parts, and as the same text whole. Both
// streams are flushed.
struct WrittenBothWays {
  FakeDescriptors made;
  FakeDescriptors whole;
};

void writeBothWays(LineParts line, BufferMode mode, WrittenBothWays& written) {
  OutputStream madeOutput(written.made, 1, "<stdout>", mode);
  OutputStream wholeOutput(written.whole, 1, "<stdout>", mode);
  const std::string text = joined(line);
  TranslationSource translation(line);
  madeOutput.write(label, translation);
  madeOutput.writeLine({});
  wholeOutput.writeLine({label, wholeOf(ma(text))});
  madeOutput.flush();
  wholeOutput.flush();
}

// ---- Line input ----

TEST(LineInput, GathersALongLineOverSeveralRefills) {
  FakeDescriptors fake;
  fake.deliver(std::string(512, 'a'));
  fake.deliver(std::string(188, 'a') + "\n");
  InputStream input(fake);
  EXPECT_EQ(joined(input.readLine()), std::string(700, 'a'));
  EXPECT_EQ(fake.readSizes(), (Sizes{512, 512}));
}

// A line longer than a block of line storage comes back in several parts,
// and its translation, made part after part, is the whole line's.
TEST(LineInput, ALineOfSeveralBlocksIsHandedOutAndTranslatedWhole) {
  std::string line;
  for (std::size_t i = 0; line.size() < 2 * LineStorage::blockSize + 1000; ++i) {
    line += static_cast<char>('a' + i % 26);
  }
  FakeDescriptors fake;
  for (std::size_t at = 0; at < line.size(); at += streamBufferSize) {
    fake.deliver(line.substr(at, streamBufferSize));
  }
  fake.deliver("\nshort\n");
  InputStream input(fake);
  const LineParts parts = input.readLine();
  EXPECT_TRUE(joined(parts) == line);
  WrittenBothWays written;
  writeBothWays(parts, BufferMode::block, written);
  EXPECT_EQ(written.made.writeSizes(1), written.whole.writeSizes(1));
  EXPECT_TRUE(written.made.written(1) == written.whole.written(1));
  EXPECT_EQ(joined(input.readLine()), "short") << "storage emptied for the next line";
}

TEST(LineInput, ServesLinesThatArriveTogetherWithoutFurtherReads) {
  FakeDescriptors fake;
  fake.deliver("one\n\ntwo\r\nthree\n");
  InputStream input(fake);
  EXPECT_EQ(joined(input.readLine()), "one");
  EXPECT_EQ(joined(input.readLine()), "");
  EXPECT_EQ(joined(input.readLine()), "two\r");  // a 13 is an ordinary character here
  EXPECT_EQ(joined(input.readLine()), "three");
  EXPECT_EQ(fake.readSizes().size(), 1u);
}

TEST(LineInput, KeepsWhatFollowsATerminatorForTheNextLine) {
  FakeDescriptors fake;
  fake.deliver("ab\ncd");
  fake.deliver("ef\ngh\n");
  InputStream input(fake);
  EXPECT_EQ(joined(input.readLine()), "ab");
  EXPECT_EQ(joined(input.readLine()), "cdef");
  EXPECT_EQ(joined(input.readLine()), "gh");
  EXPECT_EQ(fake.readSizes(), (Sizes{512, 512}));
}

TEST(LineInput, ReturnsAFinalLineWithoutTerminatorThenEndOfFile) {
  FakeDescriptors fake;
  fake.deliver("last");
  InputStream input(fake);
  EXPECT_EQ(joined(input.readLine()), "last");
  EXPECT_EQ(fake.readSizes().size(), 2u);
  const StreamError error = raisedBy([&] { input.readLine(); });
  EXPECT_EQ(error.message(), "<stdin>: hGetLine: end of file");
  EXPECT_EQ(error.description(), "");
  // End of input is not remembered: the next line input reads again.
  EXPECT_EQ(fake.readSizes().size(), 3u);
  fake.deliver("more\n");
  EXPECT_EQ(joined(input.readLine()), "more");
}

TEST(LineInput, FailedReadRaisesWithTheRuntimesText) {
  FakeDescriptors fake;
  fake.deliver("partial");
  fake.failRead(EIO);
  InputStream input(fake);
  const StreamError error = raisedBy([&] { input.readLine(); });
  EXPECT_EQ(error.streamName(), "<stdin>");
  EXPECT_EQ(error.operation(), "hGetLine");
  EXPECT_EQ(error.kind(), "hardware fault");
  EXPECT_EQ(error.description(), std::strerror(EIO));
}

TEST(LineInput, ReadsAgainAfterASignalThatAskedForNothing) {
  FakeDescriptors fake;
  fake.failRead(EINTR);
  fake.deliver("x\n");
  InputStream input(fake);
  EXPECT_EQ(joined(input.readLine()), "x");
  EXPECT_EQ(fake.readSizes().size(), 2u);
}

TEST(LineInput, AReadCutShortByAnInterruptionIsNotEndOfInput) {
  for (const char* gathered : {"", "half a line"}) {
    FakeDescriptors fake;
    if (*gathered != 0) fake.deliver(gathered);
    fake.interruptDuringRead();
    InputStream input(fake);
    EXPECT_THROW(input.readLine(), Interrupted) << "after '" << gathered << "'";
  }
}

// A line ending at every position of the buffer, and so on either side of
// every edge of its line feeds' map's words and of the buffer's last byte:
// a line of every length up to past two buffers, then empty lines in a row
// and short lines, read 512 bytes at a time as from a file, and in shorter
// reads as from a pipe.
TEST(LineInput, FindsEachLineEndWhereverItFalls) {
  for (const std::size_t readSize : {streamBufferSize, std::size_t{100}}) {
    for (std::size_t length = 0; length <= 2 * streamBufferSize + 1; ++length) {
      const std::vector<std::string> lines = {std::string(length, 'a'), "", "", "b",
                                              std::string(70, 'c'), ""};
      std::string bytes;
      for (const std::string& line : lines) bytes += line + "\n";
      FakeDescriptors fake;
      for (std::size_t at = 0; at < bytes.size(); at += readSize) {
        fake.deliver(bytes.substr(at, readSize));
      }
      InputStream input(fake);
      for (const std::string& line : lines) {
        ASSERT_EQ(joined(input.readLine()), line)
            << "reads of " << readSize << ", length " << length;
      }
      EXPECT_THROW(input.readLine(), StreamError)
          << "reads of " << readSize << ", length " << length;
    }
  }
}

// Reads that bring less than the last: what an earlier read left in the
// buffer, line feeds included, is no part of the lines that follow.
struct ShortReads {
  const char* name;
  std::vector<std::string> reads;
  std::vector<std::string> lines;
};

std::string repeated(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

class LineInputAfterShorterReads : public ::testing::TestWithParam<ShortReads> {};

TEST_P(LineInputAfterShorterReads, TakesOnlyTheLineFeedsTheLastReadBrought) {
  FakeDescriptors fake;
  for (const std::string& read : GetParam().reads) fake.deliver(read);
  InputStream input(fake);
  for (const std::string& line : GetParam().lines) EXPECT_EQ(joined(input.readLine()), line);
  EXPECT_EQ(fake.readSizes().size(), GetParam().reads.size()) << "no read before it is needed";
  EXPECT_THROW(input.readLine(), StreamError);
}

std::vector<std::string> linesOf(std::string_view first, std::size_t times, std::string_view last) {
  std::vector<std::string> lines(times, std::string(first));
  lines.emplace_back(last);
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineInputAfterShorterReads,
    ::testing::Values(
        // A full buffer of line feeds in every word, then a read of two
        // bytes: its map is the new read's alone.
        ShortReads{"AFullBufferThenTwoBytes", {repeated("ab\n", 170) + "cd", "ef", "g\n"},
                   linesOf("ab", 170, "cdefg")},
        // A line feed in the last word only, then a short read.
        ShortReads{"ALineFeedInTheLastWordThenAShortRead",
                   {std::string(480, 'a') + "\n" + std::string(31, 'b'), "c\n"},
                   {std::string(480, 'a'), std::string(31, 'b') + "c"}},
        ShortReads{"LineFeedsOnlyThenOneByteReads",
                   {std::string(512, '\n'), "x", "\n", "\n", "y", "\n"},
                   [] {
                     std::vector<std::string> lines(512);
                     lines.insert(lines.end(), {"x", "", "y"});
                     return lines;
                   }()}),
    testing::CaseName());

// What line input makes of `reads`: each line, the sizes its reads asked
// for, and what ended it, taking lines one by one, or all the whole lines it
// holds at once wherever `takeWhole` says so, turn by turn.
struct LinesTaken {
  std::vector<std::string> lines;
  Sizes reads;
  std::string end;
};

LinesTaken takeLines(const std::vector<std::string>& reads, const std::vector<bool>& takeWhole) {
  FakeDescriptors fake;
  for (const std::string& read : reads) {
    if (read == "EINTR") {
      fake.failRead(EINTR);
    } else {
      fake.deliver(read);
    }
  }
  InputStream input(fake);
  LinesTaken taken;
  try {
    for (std::size_t turn = 0;; ++turn) {
      // As the dialogue does: lines one by one whenever none is whole.
      if (!takeWhole.empty() && takeWhole[turn % takeWhole.size()]) {
        std::string_view lines = input.takeWholeLines();
        if (!lines.empty()) {
          EXPECT_EQ(lines.back(), '\n');
          for (std::size_t lineFeed; (lineFeed = lines.find('\n')) != std::string_view::npos;) {
            taken.lines.emplace_back(lines.substr(0, lineFeed));
            lines.remove_prefix(lineFeed + 1);
          }
          continue;
        }
      }
      taken.lines.push_back(joined(input.readLine()));
    }
  } catch (const StreamError& error) {
    taken.end = error.message();
  }
  taken.reads = fake.readSizes();
  return taken;
}

// Whole lines taken together are the lines read one by one, with the same
// reads and the same end, however the two ways take turns, and whether a
// line came in one read or in several.
TEST(LineInput, WholeLinesTakenTogetherAreTheLinesReadOneByOneWithTheSameReads) {
  const std::vector<std::vector<std::string>> inputs = {
      {},
      {"\n\n\n"},
      {"ab\ncd\nef", "gh\nij\n", "kl"},
      {"x\n" + std::string(510, 'y'), "z\n"},
      {"a\nbbb", "ccc", "EINTR", "ddd\ne\n"},
      {"\n" + std::string(511, 'p'), std::string(512, 'q'), "r\ns\n"},
      {std::string(300, 'a'), std::string(300, 'b'), "c\nd\n", "e"},
      {repeated("ab\n", 170) + "cd", "ef", "g\n"},
  };
  const std::vector<std::vector<bool>> turns = {{true}, {false, true}, {true, false, true}};
  for (const std::vector<std::string>& reads : inputs) {
    const LinesTaken oneByOne = takeLines(reads, {});
    for (const std::vector<bool>& takeWhole : turns) {
      const LinesTaken taken = takeLines(reads, takeWhole);
      const std::string where = "reads of " + std::to_string(reads.size()) + ", turns of " +
                                std::to_string(takeWhole.size());
      EXPECT_EQ(taken.lines, oneByOne.lines) << where;
      EXPECT_EQ(taken.reads, oneByOne.reads) << where;
      EXPECT_EQ(taken.end, oneByOne.end) << where;
    }
  }
}

// ---- Output ----

// Both forms a line end is handed to the descriptors in: a line feed, which
// the Windows runtime turns into 13 10, and the 13 10 itself on POSIX.
const char* const lineEndForms[] = {"\n", "\r\n"};

struct LineWrites {
  std::size_t characters;
  Sizes writes;  // counted in characters, a line end as one
};

class LineModeWrites : public ::testing::TestWithParam<LineWrites> {};

// A buffer holds 512 characters, a line end counting as one whatever its
// form; the writes carry the line end as the descriptors take it.
TEST_P(LineModeWrites, ALineReachesTheDescriptorInBufferSizedWritesEndingAtItsTerminator) {
  for (const std::string lineEnd : lineEndForms) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    OutputStream output(fake, 1, "<stdout>", BufferMode::line);
    const std::string text(GetParam().characters, 'c');
    output.writeLine({text});
    Sizes expected = GetParam().writes;
    expected.back() += lineEnd.size() - 1;
    EXPECT_EQ(fake.writeSizes(1), expected) << lineEnd.size();
    EXPECT_EQ(fake.written(1), text + lineEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LineModeWrites,
                         ::testing::Values(LineWrites{19, {20}},  // the prompt
                                           LineWrites{0, {1}},    // an empty line
                                           LineWrites{600, {512, 89}},
                                           LineWrites{511, {512}},
                                           LineWrites{512, {512, 1}},
                                           LineWrites{1100, {512, 512, 77}}));

TEST(Output, PiecesOfOneLineLeaveAsOneWrite) {
  FakeDescriptors fake;
  OutputStream output(fake, 1, "<stdout>", BufferMode::line);
  output.writeLine({"Translated: ", "HoHelollolo"});
  EXPECT_EQ(fake.writeSizes(1), (Sizes{24}));
  EXPECT_EQ(fake.written(1), "Translated: HoHelollolo\n");
}

// 512 characters leave in one write, with the 13 of each line end among
// them beside the 512 where the descriptors take 13 10.
TEST(Output, BlockModeHoldsOutputUntilTheBufferIsFullThenFlushWritesTheRest) {
  for (const std::string lineEnd : lineEndForms) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    const std::size_t extra = lineEnd.size() - 1;
    OutputStream output(fake, 1, "<stdout>", BufferMode::block);
    output.flush();
    EXPECT_TRUE(fake.calls.empty()) << "nothing held, nothing written";
    std::string expected;
    for (int i = 0; i < 25; ++i) {  // 25 lines of 20 characters: 500 held
      output.writeLine({"Write your string: "});
      expected += "Write your string: " + lineEnd;
    }
    EXPECT_TRUE(fake.calls.empty());
    output.writeLine({"Write your string: "});
    expected += "Write your string: " + lineEnd;
    EXPECT_EQ(fake.writeSizes(1), (Sizes{512 + 25 * extra}));
    output.flush();
    EXPECT_EQ(fake.writeSizes(1), (Sizes{512 + 25 * extra, 8 + extra}));
    EXPECT_EQ(fake.written(1), expected);
  }
}

// Lines that are all line ends, and one that fills the buffer to its last
// character with one: the buffer is full at 512 characters and not before.
TEST(Output, ABufferOfLineEndsIsFullAt512Characters) {
  for (const std::string lineEnd : lineEndForms) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    OutputStream output(fake, 1, "<stdout>", BufferMode::block);
    for (int i = 0; i < 511; ++i) output.writeLine({});
    EXPECT_TRUE(fake.calls.empty()) << lineEnd.size();
    output.writeLine({});
    EXPECT_EQ(fake.writeSizes(1), (Sizes{512 * lineEnd.size()}));
    output.writeLine({std::string(509, 'x')});
    output.writeLine({});
    EXPECT_EQ(fake.writeSizes(1).size(), 1u) << "511 characters held";
    output.writeLine({});
    EXPECT_EQ(fake.writeSizes(1), (Sizes{512 * lineEnd.size(), 509 + 3 * lineEnd.size()}));
  }
}

TEST(Output, ShortWritesContinueWithTheRest) {
  FakeDescriptors fake;
  fake.onWrite = [](int, std::string_view bytes) {
    return platform::IoResult{std::min<std::size_t>(bytes.size(), 100), 0};
  };
  OutputStream output(fake, 1, "<stdout>", BufferMode::line);
  const std::string text(300, 'x');
  output.writeLine({text});
  EXPECT_EQ(fake.writeSizes(1), (Sizes{301, 201, 101, 1}));
  EXPECT_EQ(fake.written(1), text + "\n");
}

// A full buffer of short lines with 13 10 line ends, whose write the
// descriptor cuts at every offset, then once more a byte later, and whose
// rest then either goes out or fails: each write is offered exactly what the
// last left, a cut between a 13 and its 10 included, and after a failure
// the flush sends exactly the rest.
TEST(Output, ShortWritesAtEveryOffsetOfABlockLeaveExactlyTheRestHeld) {
  const std::size_t full = 512 / 3 * 4 + 512 % 3;  // 170 lines and "ab"
  for (const bool restFails : {false, true}) {
    for (std::size_t cut = 1; cut + 1 < full; ++cut) {
      SCOPED_TRACE(::testing::Message() << "cut at " << cut << (restFails ? ", then a failure" : ""));
      FakeDescriptors fake;
      fake.lineEndForm = "\r\n";
      bool refuse = restFails;
      fake.onWrite = [&](int, std::string_view bytes) {
        switch (fake.writeSizes(1).size()) {
          case 0:
            return platform::IoResult{cut, 0};
          case 1:
            return platform::IoResult{1, 0};
          default:
            if (refuse) return platform::IoResult{0, ENOSPC};
            return platform::IoResult{bytes.size(), 0};
        }
      };
      OutputStream output(fake, 1, "<stdout>", BufferMode::block);
      std::string expected;
      auto writeLines = [&] {
        // The failure cuts the last line short before its line end.
        while (fake.calls.empty()) {
          expected += "ab";
          output.writeLine({"ab"});
          expected += "\r\n";
        }
      };
      if (restFails) {
        EXPECT_THROW(writeLines(), StreamError);
        refuse = false;
        output.flush();
      } else {
        writeLines();
      }
      const Sizes offered = fake.writeSizes(1);
      ASSERT_GE(offered.size(), 3u);
      EXPECT_EQ(offered[0], full);
      EXPECT_EQ(offered[1], full - cut);
      EXPECT_EQ(offered[2], full - cut - 1);
      output.flush();
      EXPECT_EQ(fake.written(1), expected);
    }
  }
}

TEST(Output, BytesOfAFailedWriteStayHeldForTheNextFlush) {
  FakeDescriptors fake;
  bool refuse = true;
  fake.onWrite = [&](int, std::string_view bytes) {
    return refuse ? platform::IoResult{0, ENOSPC} : platform::IoResult{bytes.size(), 0};
  };
  OutputStream output(fake, 1, "<stdout>", BufferMode::line);
  EXPECT_THROW(output.writeLine({"kept"}), StreamError);
  refuse = false;
  output.flush();
  EXPECT_EQ(fake.written(1), "kept\n");
}

TEST(Output, AWriteThatMakesNoProgressFailsInsteadOfSpinning) {
  FakeDescriptors fake;
  fake.onWrite = [](int, std::string_view) { return platform::IoResult{0, 0}; };
  OutputStream output(fake, 1, "<stdout>", BufferMode::line);
  const StreamError error = raisedBy([&] { output.writeLine({"x"}); });
  EXPECT_EQ(error.kind(), "resource exhausted");
  EXPECT_EQ(fake.writeSizes(1).size(), 1u);
}

// ---- Interruptions while writing ----

// How the write under way meets Ctrl-C: it was waiting and came back with
// nothing, the reader quit at the same key press, or part went out first.
struct WriteMeetingCtrlC {
  const char* name;
  platform::IoResult result;  // of the write during which Ctrl-C comes
};

class InterruptedWrites : public ::testing::TestWithParam<WriteMeetingCtrlC> {};

TEST_P(InterruptedWrites, AreActedOnBeforeAnyRetryAndLoseNothing) {
  FakeDescriptors fake;
  const std::string text(300, 'w');
  int calls = 0;
  fake.onWrite = [&](int, std::string_view bytes) {
    if (++calls == 1) {
      fake.requestInterruption();
      return GetParam().result;
    }
    return platform::IoResult{bytes.size(), 0};
  };
  OutputStream output(fake, 1, "<stdout>", BufferMode::line);
  EXPECT_THROW(output.writeLine({text}), Interrupted);
  EXPECT_EQ(fake.writeSizes(1).size(), 1u) << "no write after the interruption";
  // The bytes not taken stay held for the flush that ends the run.
  output.flush();
  EXPECT_EQ(fake.written(1), text + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, InterruptedWrites,
    ::testing::Values(WriteMeetingCtrlC{"CutShort", {0, EINTR}},
                      WriteMeetingCtrlC{"ReaderQuit", {0, EPIPE}},
                      WriteMeetingCtrlC{"PartlyWritten", {120, 0}}),
    testing::CaseName());

// Ctrl-C while a held line is made, with no buffer to write before its end:
// the line is held whole, ending included, and the next line input takes the
// interruption before it hands out a line.
TEST(Output, AnInterruptionDuringALineThatWritesNothingIsTakenAtTheNextLineInput) {
  class InterruptedWhileMade final : public TextSource {
   public:
    explicit InterruptedWhileMade(FakeDescriptors& fake) : fake_(fake) {}
    std::size_t copyTo(char* out, std::size_t room) override {
      fake_.requestInterruption();
      if (made_ || room < 3) return 0;
      made_ = true;
      std::memcpy(out, "xyz", 3);
      return 3;
    }

   private:
    FakeDescriptors& fake_;
    bool made_ = false;
  };
  // Taken the same by either way of line input, whether or not it reads.
  for (const bool wholeLines : {false, true}) {
    FakeDescriptors fake;
    fake.deliver("first\nnext\nlast\n");
    StandardStreams streams(fake);
    EXPECT_EQ(joined(streams.input().readLine()), "first");
    InterruptedWhileMade text(fake);
    streams.output().write(label, text);
    streams.output().writeLine({});
    streams.output().writeLine({});
    EXPECT_EQ(fake.calls.size(), 1u) << "nothing written, nothing read since the first line";
    if (wholeLines) {
      EXPECT_THROW(streams.input().takeWholeLines(), Interrupted);
    } else {
      EXPECT_THROW(streams.input().readLine(), Interrupted);
    }
    streams.output().flush();
    EXPECT_EQ(fake.written(1), std::string(label) + "xyz\n\n");
  }
}

TEST(Output, ALongTranslationStopsAtTheNextBufferOnceInterrupted) {
  FakeDescriptors fake;
  const std::string line(std::size_t{64} * 1024, 'l');
  fake.onWrite = [&](int, std::string_view bytes) {
    if (fake.writeSizes(1).size() == 2) fake.requestInterruption();
    return platform::IoResult{bytes.size(), 0};
  };
  OutputStream output(fake, 1, "<stdout>", BufferMode::block);
  TranslationSource translation(LineParts{line});
  EXPECT_THROW(output.write(label, translation), Interrupted);
  EXPECT_EQ(fake.writeSizes(1), (Sizes{512, 512, 512}));
  output.flush();
  EXPECT_EQ(fake.written(1), (std::string(label) + wholeOf(ma(line))).substr(0, 3 * streamBufferSize));
}

// A translation made as it is written, whose pieces a buffer's end cuts
// anywhere, leaves in the very calls and bytes that the same text written
// whole does.
TEST(Output, ATranslationLeavesInTheCallsOfTheSameTextWrittenWhole) {
  for (BufferMode mode : {BufferMode::line, BufferMode::block}) {
    // The buffer's last byte falls before bob, on each of its bytes, and after it.
    for (std::size_t vowels = 496; vowels <= 500; ++vowels) {
      const std::string line = std::string(vowels, 'a') + "bob" + std::string(600, 'k');
      WrittenBothWays written;
      writeBothWays(LineParts{line}, mode, written);
      EXPECT_EQ(written.made.writeSizes(1), (Sizes{512, 512, 512, 512, 268 + (vowels - 496)}))
          << vowels << " vowels";
      EXPECT_EQ(written.made.writeSizes(1), written.whole.writeSizes(1)) << vowels << " vowels";
      EXPECT_EQ(written.made.written(1), written.whole.written(1)) << vowels << " vowels";
    }
  }
}

// A text that runs on as far past each room as it may, in bytes that count
// up, so that a byte lost, doubled or moved between buffers shows.
class RunningOn final : public TextSource {
 public:
  explicit RunningOn(std::size_t size) : size_(size) {}
  std::size_t copyTo(char* out, std::size_t room) override {
    const std::size_t copied = std::min(size_ - made_, room + runOn);
    for (std::size_t i = 0; i < copied; ++i) out[i] = byteAt(made_ + i);
    made_ += copied;
    return copied;
  }
  static std::string whole(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += byteAt(i);
    return text;
  }

 private:
  static char byteAt(std::size_t i) { return static_cast<char>('a' + i % 23); }
  std::size_t size_;
  std::size_t made_ = 0;
};

// What runs on past a full buffer leaves first in the next one, in every
// mode: an unbuffered stream sends it a byte at a time too.
TEST(Output, WhatATextRunsOnWithLeavesFirstInTheNextBuffer) {
  struct Case {
    BufferMode mode;
    std::size_t size;
    Sizes writes;
  };
  const std::size_t full = streamBufferSize;
  for (const Case& c : {Case{BufferMode::block, 3 * full + 7, {full, full, full, 7 + 1}},
                        Case{BufferMode::line, 2 * full - 1, {full, full}},
                        Case{BufferMode::line, full, {full, 1}},
                        Case{BufferMode::none, 2 * TextSource::runOn + 5,
                             Sizes(2 * TextSource::runOn + 5 + 1, 1)}}) {
    FakeDescriptors fake;
    OutputStream output(fake, 1, "<stdout>", c.mode);
    RunningOn text(c.size);
    output.write({}, text);
    output.writeLine({});
    output.flush();
    EXPECT_EQ(fake.writeSizes(1), c.writes) << c.size;
    EXPECT_EQ(fake.written(1), RunningOn::whole(c.size) + "\n") << c.size;
  }
}

// A full buffer whose write fails keeps its bytes held, and what ran on past
// it is never held: it leaves as if it had not been made.
TEST(Output, WhatRanOnPastABufferWhoseWriteFailedIsNotHeld) {
  FakeDescriptors fake;
  bool failed = false;
  fake.onWrite = [&](int, std::string_view bytes) {
    if (!std::exchange(failed, true)) return platform::IoResult{0, ENOSPC};
    return platform::IoResult{bytes.size(), 0};
  };
  OutputStream output(fake, 1, "<stdout>", BufferMode::block);
  RunningOn text(2 * streamBufferSize);
  EXPECT_THROW(output.write({}, text), StreamError);
  output.flush();
  EXPECT_EQ(fake.written(1), RunningOn::whole(streamBufferSize));
}

// Prepared lines leave in the very calls and bytes of the same lines written
// one by one, in every mode and line-end form, wherever a buffer's end falls
// among them; lines too long to prepare whole go one by one.
TEST(Output, PreparedLinesLeaveAsTheSameLinesWrittenOneByOne) {
  const std::string tooLong(PreparedLines::maxBytes, 'x');
  const std::vector<std::vector<std::string_view>> sets = {
      {"", "", "Write your string: "}, {"ab", tooLong, "c"}, {}};
  for (const auto& lines : sets) {
    for (BufferMode mode : {BufferMode::line, BufferMode::block, BufferMode::none}) {
      for (const std::string lineEnd : {"\n", "\r\n"}) {
        // The buffer's end falls on each character of the lines, and past them.
        for (std::size_t shift = 0; shift <= 80; ++shift) {
          FakeDescriptors prepared;
          FakeDescriptors oneByOne;
          prepared.lineEndForm = oneByOne.lineEndForm = lineEnd;
          OutputStream preparedOutput(prepared, 1, "<stdout>", mode);
          OutputStream oneByOneOutput(oneByOne, 1, "<stdout>", mode);
          const PreparedLines ready = preparedOutput.prepare(lines);
          const std::string before(streamBufferSize - 1 - shift, 't');
          preparedOutput.writeLine({before});
          oneByOneOutput.writeLine({before});
          preparedOutput.writeLines(ready);
          for (std::string_view line : lines) oneByOneOutput.writeLine({line});
          preparedOutput.flush();
          oneByOneOutput.flush();
          EXPECT_EQ(prepared.writeSizes(1), oneByOne.writeSizes(1)) << shift;
          EXPECT_EQ(prepared.written(1), oneByOne.written(1)) << shift;
        }
      }
    }
  }
}

// The dialogue's own texts take the fast ways in a block buffer, in either
// line-end form: the closing lines in one move, and whole lines framed
// together wherever the processor has a translation of lines; never in a
// line buffer, nor with closing lines too long for one move.
TEST(Output, TheDialoguesTextsTakeTheFastWays) {
  const std::string tooLong(PreparedLines::maxBytes, 'x');
  const std::array<std::string_view, 1> tooLongLines = {tooLong};
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    OutputStream block(fake, 1, "<stdout>", BufferMode::block);
    OutputStream line(fake, 1, "<stdout>", BufferMode::line);
    EXPECT_TRUE(block.prepare(closingLines).movedWhole()) << lineEnd.size();
    EXPECT_FALSE(block.prepare(tooLongLines).movedWhole()) << lineEnd.size();
    for (const detail::Kernel& kernel : detail::runnableKernels()) {
      const std::string where = std::string(kernel.name) + ", " + std::to_string(lineEnd.size());
      EXPECT_EQ(block.prepareFrame(label, closingLines, kernel.translateLines).taken(),
                kernel.translateLines != nullptr)
          << where;
      EXPECT_FALSE(line.prepareFrame(label, closingLines, kernel.translateLines).taken()) << where;
      EXPECT_FALSE(block.prepareFrame(label, tooLongLines, kernel.translateLines).taken())
          << where;
    }
  }
}

// What befalls the writes of a run of framed lines: nothing, a failure, or
// an interruption, at the given write.
struct WriteTrouble {
  const char* name;
  std::size_t atWrite;  // 0 for none
  int error;            // 0 for an interruption
};

// Writes `lines` to a block stream over `fake` after `held` characters,
// either framed together or cycle by cycle, and returns what stopped it, if
// anything; then one more line, and the stream is flushed either way.
std::string writeCycles(FakeDescriptors& fake, std::size_t held, std::string_view lines,
                        detail::LinesTranslator translate, bool together,
                        const WriteTrouble& trouble) {
  static constexpr std::array<std::string_view, 3> after = {"", "", "Write your string: "};
  constexpr std::string_view before = "Translated: ";
  std::size_t writes = 0;
  fake.onWrite = [&](int, std::string_view bytes) {
    if (++writes != trouble.atWrite) return platform::IoResult{bytes.size(), 0};
    if (trouble.error != 0) return platform::IoResult{0, trouble.error};
    fake.requestInterruption();
    return platform::IoResult{bytes.size() / 2, 0};
  };
  OutputStream output(fake, 1, "<stdout>", BufferMode::block);
  std::string stoppedBy;
  try {
    output.writeLine({std::string(held, 'h')});
    if (together) {
      const FramedLines cycles = output.prepareFrame(before, after, translate);
      EXPECT_TRUE(cycles.taken());
      // Followed by bytes the translation may read.
      const std::string padded = std::string(lines) + std::string(detail::linesOverread, 'p');
      output.writeFramedLines(std::string_view(padded).substr(0, lines.size()), cycles);
    } else {
      const PreparedLines closing = output.prepare(after);
      for (std::string_view rest = lines; !rest.empty();) {
        const std::size_t lineFeed = rest.find('\n');
        TranslationSource translation(LineParts(rest.substr(0, lineFeed)));
        output.write(before, translation);
        output.writeLines(closing);
        rest.remove_prefix(lineFeed + 1);
      }
    }
  } catch (const StreamError& error) {
    stoppedBy = error.message();
  } catch (const Interrupted&) {
    stoppedBy = "interrupted";
  }
  // Output after a failure finds the buffer as the failure left it.
  try {
    output.writeLine({"more"});
  } catch (const StreamError&) {
  } catch (const Interrupted&) {
  }
  output.flush();
  return stoppedBy;
}

// Lines framed together leave as the same cycles written one by one: the
// same bytes in the same writes, the same failure, and the same bytes held
// after it, for every translation of lines this processor has, in both
// line end forms, wherever the buffer's end falls.
TEST(Output, FramedLinesLeaveAsTheSameCyclesWrittenOneByOne) {
  std::string lines = "Hello\n\n\nYes, 42!\n" + std::string(31, 'k') + "\n" + std::string(32, 'b') +
                      "\n" + std::string(33, 'a') + "\n" + std::string(200, 'z') + "\n";
  for (int value = 0; value < 256; ++value) {
    if (value != '\n') lines += static_cast<char>(value);
  }
  // Empty lines, whose frames fill more buffers than are held before they
  // are written.
  lines += "\nlast\n" + std::string(600, '\n') + "end\n";
  const std::vector<WriteTrouble> troubles = {{"nothing", 0, 0},
                                              {"EPIPE at the first write", 1, EPIPE},
                                              {"ENOSPC at the second write", 2, ENOSPC},
                                              {"an interruption in the first write", 1, 0},
                                              {"an interruption in the third write", 3, 0}};
  std::size_t kernels = 0;
  for (const detail::Kernel& kernel : detail::runnableKernels()) {
    if (kernel.translateLines == nullptr) continue;
    ++kernels;
    for (const std::string lineEnd : {"\n", "\r\n"}) {
      for (const WriteTrouble& trouble : troubles) {
        // The buffer's end falls on each character of the first cycles.
        for (std::size_t held = 0; held < streamBufferSize; ++held) {
          FakeDescriptors together;
          FakeDescriptors oneByOne;
          together.lineEndForm = oneByOne.lineEndForm = lineEnd;
          const std::string stoppedTogether =
              writeCycles(together, held, lines, kernel.translateLines, true, trouble);
          const std::string stoppedOneByOne =
              writeCycles(oneByOne, held, lines, kernel.translateLines, false, trouble);
          const std::string where = std::string(kernel.name) + ", " + trouble.name +
                                    ", line ends of " + std::to_string(lineEnd.size()) + ", held " +
                                    std::to_string(held);
          ASSERT_EQ(stoppedTogether, stoppedOneByOne) << where;
          ASSERT_EQ(together.writeSizes(1), oneByOne.writeSizes(1)) << where;
          ASSERT_EQ(together.written(1), oneByOne.written(1)) << where;
        }
      }
    }
  }
  RecordProperty("line kernels", static_cast<int>(kernels));
}

TEST(Output, TheFlushThatEndsARunIsNotCutShortByFurtherInterruptions) {
  FakeDescriptors fake;
  OutputStream output(fake, 1, "<stdout>", BufferMode::block);
  output.writeLine({"held"});
  fake.requestInterruption();
  bool cutShortOnce = false;
  fake.onWrite = [&](int, std::string_view bytes) {
    if (!std::exchange(cutShortOnce, true)) return platform::IoResult{0, EINTR};
    return platform::IoResult{bytes.size(), 0};
  };
  output.flush();
  EXPECT_EQ(fake.written(1), "held\n");
}

TEST(Output, UnbufferedStreamSendsEveryByteAtOnce) {
  FakeDescriptors fake;
  OutputStream error(fake, 2, "<stderr>", BufferMode::none);
  error.writeLine({"ab"});
  EXPECT_EQ(fake.writeSizes(2), (Sizes{1, 1, 1}));
  error.flush();
  EXPECT_EQ(fake.writeSizes(2).size(), 3u);
}

// ---- The standard streams ----

TEST(StandardStreamsTest, ChooseTheModeFromTheDescriptorOnceAtFirstUse) {
  FakeDescriptors fake;
  fake.characterDevice[1] = true;
  StandardStreams streams(fake);
  EXPECT_EQ(streams.outputIfMade(), nullptr) << "made at first use";
  streams.output().writeLine({"a console"});
  EXPECT_EQ(fake.writeSizes(1), (Sizes{10})) << "line mode: out at the terminator";
  fake.characterDevice[1] = false;
  streams.output().writeLine({"still"});
  EXPECT_EQ(fake.writeSizes(1), (Sizes{10, 6})) << "the mode is not asked again";
  EXPECT_EQ(&streams.output(), streams.outputIfMade());
  streams.error().writeLine({"e"});
  EXPECT_EQ(fake.writeSizes(2), (Sizes{1, 1})) << "standard error holds nothing";
}

TEST(StandardStreamsTest, StandardOutputOnAFileHoldsItsLines) {
  FakeDescriptors fake;
  StandardStreams streams(fake);
  streams.output().writeLine({"a file"});
  EXPECT_TRUE(fake.calls.empty());
  streams.output().flush();
  EXPECT_EQ(fake.written(1), "a file\n");
}

}  // namespace
}  // namespace xox
