#include "dialogue/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dialogue/dialogue.h"
#include "dialogue/fake_descriptors.h"
#include "dialogue/stream_error.h"
#include "dialogue/stream_test_support.h"
#include "edge_offsets.h"
#include "param_name.h"
#include "translation/whole_translation.h"

namespace xox {
namespace {

using Sizes = std::vector<std::size_t>;
using testing::FakeDescriptors;
using testing::joined;
using testing::raisedBy;
using testing::translated;

// What one read asks for, and the characters a buffer holds before it is
// written: where line input and output meet their edges.
constexpr std::size_t aRead = streamBufferSize;
constexpr std::size_t aBuffer = streamBufferSize;
// The bytes that one word of line input's map of line feeds stands for.
constexpr std::size_t mapWord = std::numeric_limits<detail::LineFeedMap::value_type>::digits;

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
  wholeOutput.writeLine({label, translated(text)});
  madeOutput.flush();
  wholeOutput.flush();
}

// ---- Line input ----

TEST(LineInput, GathersALongLineOverSeveralRefills) {
  FakeDescriptors fake;
  const std::size_t rest = aRead / 3;  // shorter than a read
  fake.deliver(std::string(aRead, 'a'));
  fake.deliver(std::string(rest, 'a') + "\n");
  InputStream input(fake);
  EXPECT_EQ(joined(input.readLine()), std::string(aRead + rest, 'a'));
  EXPECT_EQ(fake.readSizes(), (Sizes{aRead, aRead}));
}

// A line longer than a block of line storage comes back in several parts,
// and its translation, made part after part, is the whole line's.
TEST(LineInput, ALineOfSeveralBlocksIsHandedOutAndTranslatedWhole) {
  std::string line;
  for (std::size_t i = 0; line.size() < 2 * LineStorage::blockSize + 1000; ++i) {
    line += static_cast<char>('a' + i % 26);
  }
  FakeDescriptors fake;
  fake.deliverInReads(line, streamBufferSize);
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
  EXPECT_EQ(fake.readSizes(), (Sizes{aRead, aRead}));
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

// A line ending on either side of every edge of its line feeds' map's words
// and of each read's last byte, then empty lines in a row and short lines,
// one longer than a word of the map, read a read's worth at a time as from a
// file, and in shorter reads as from a pipe: a line of every length within
// the lines that follow it and a few bytes more of the end of each read and
// of one and two buffers, up to past two buffers, so that each of their line
// ends falls on every bit of a word, and on each side of the edges.
TEST(LineInput, FindsEachLineEndWhereverItFalls) {
  const std::vector<std::string> following = {"", "", "b", std::string(mapWord + 6, 'c'), ""};
  std::size_t followingBytes = 0;
  for (const std::string& line : following) followingBytes += line.size() + 1;
  const std::size_t longest = 2 * aRead + 1;
  for (const std::size_t readSize : {aRead, aRead / 5}) {
    std::vector<std::size_t> edges = {aRead, 2 * aRead, longest};
    for (std::size_t end = 0; end <= longest; end += readSize) edges.push_back(end);
    for (const std::size_t length : testing::aroundEdges(edges, followingBytes + 8, 0, longest)) {
      std::vector<std::string> lines = {std::string(length, 'a')};
      lines.insert(lines.end(), following.begin(), following.end());
      std::string bytes;
      for (const std::string& line : lines) bytes += line + "\n";
      FakeDescriptors fake;
      fake.deliverInReads(bytes, readSize);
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

// A read's worth of short lines, the last cut short where the read ends:
// line feeds in every word of the map.
constexpr std::size_t shortLines = aRead / 3;
constexpr std::string_view shortLinesCut = std::string_view("cd").substr(0, aRead % 3);
std::string aReadOfShortLines() { return repeated("ab\n", shortLines) + std::string(shortLinesCut); }

// A line feed halfway into the map's last word, with the read's last byte.
constexpr std::size_t lastWordStart = (aRead - 1) / mapWord * mapWord;
constexpr std::size_t inTheLastWord = lastWordStart + (aRead - lastWordStart) / 2;

INSTANTIATE_TEST_SUITE_P(
    Cases, LineInputAfterShorterReads,
    ::testing::Values(
        // A full buffer of line feeds in every word, then a read of two
        // bytes: its map is the new read's alone.
        ShortReads{"AFullBufferThenTwoBytes", {aReadOfShortLines(), "ef", "g\n"},
                   linesOf("ab", shortLines, std::string(shortLinesCut) + "efg")},
        // A line feed in the last word only, then a short read.
        ShortReads{"ALineFeedInTheLastWordThenAShortRead",
                   {std::string(inTheLastWord, 'a') + "\n" +
                        std::string(aRead - inTheLastWord - 1, 'b'),
                    "c\n"},
                   {std::string(inTheLastWord, 'a'),
                    std::string(aRead - inTheLastWord - 1, 'b') + "c"}},
        ShortReads{"LineFeedsOnlyThenOneByteReads",
                   {std::string(aRead, '\n'), "x", "\n", "\n", "y", "\n"},
                   [] {
                     std::vector<std::string> lines(aRead);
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
  // Two short reads that bring more than a read's worth of one line.
  const std::size_t overHalf = aRead * 3 / 5;
  const std::vector<std::vector<std::string>> inputs = {
      {},
      {"\n\n\n"},
      {"ab\ncd\nef", "gh\nij\n", "kl"},
      {"x\n" + std::string(aRead - 2, 'y'), "z\n"},
      {"a\nbbb", "ccc", "EINTR", "ddd\ne\n"},
      {"\n" + std::string(aRead - 1, 'p'), std::string(aRead, 'q'), "r\ns\n"},
      {std::string(overHalf, 'a'), std::string(overHalf, 'b'), "c\nd\n", "e"},
      {aReadOfShortLines(), "ef", "g\n"},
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

// Once its lines are used up, taking whole lines reads again, and what that
// read ends is whole lines too: none is left to the line-by-line way.
TEST(LineInput, WholeLinesUsedUpAreFollowedByTheNextReadsLines) {
  FakeDescriptors fake;
  fake.deliver("ab\ncd\n");
  fake.deliver("ef\ngh\ni");
  fake.deliver("j\n");
  InputStream input(fake);
  EXPECT_EQ(input.takeWholeLines(), "ab\ncd\n");
  EXPECT_EQ(input.takeWholeLines(), "ef\ngh\n");
  EXPECT_EQ(input.takeWholeLines(), "ij\n");
  EXPECT_EQ(input.takeWholeLines(), "") << "the end of input is readLine's";
  EXPECT_EQ(fake.readSizes(), (Sizes{aRead, aRead, aRead, aRead}));
  EXPECT_EQ(raisedBy([&] { input.readLine(); }).message(), "<stdin>: hGetLine: end of file");
}

// A line gathered over many reads holds blocks of its own size only until
// the next line input, whichever way that takes its line: a run of reads
// that each bring a line feed never calls readLine again.
TEST(LineInput, AGatheredLinesStorageIsGivenBackAtTheNextLine) {
  const std::string longLine(3 * LineStorage::blockSize + 1, 'a');
  const std::size_t itsBlocks =
      (longLine.size() + LineStorage::blockSize - 1) / LineStorage::blockSize;
  for (const bool takenWhole : {true, false}) {
    FakeDescriptors fake;
    fake.deliverInReads(longLine, aRead);
    fake.deliver("\nab\n");
    InputStream input(fake);
    EXPECT_TRUE(joined(input.readLine()) == longLine);
    EXPECT_EQ(input.storageBlocks(), itsBlocks);
    if (takenWhole) {
      EXPECT_EQ(input.takeWholeLines(), "ab\n");
    } else {
      EXPECT_EQ(joined(input.readLine()), "ab");
    }
    EXPECT_EQ(input.storageBlocks(), 1u) << (takenWhole ? "taken whole" : "read alone");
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

// A buffer holds streamBufferSize characters, a line end counting as one
// whatever its form; the writes carry the line end as the descriptors take it.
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
                         ::testing::Values(LineWrites{aBuffer / 3, {aBuffer / 3 + 1}},
                                           LineWrites{0, {1}},  // an empty line
                                           LineWrites{aBuffer + aBuffer / 6,
                                                      {aBuffer, aBuffer / 6 + 1}},
                                           LineWrites{aBuffer - 1, {aBuffer}},
                                           LineWrites{aBuffer, {aBuffer, 1}},
                                           LineWrites{2 * aBuffer + aBuffer / 7,
                                                      {aBuffer, aBuffer, aBuffer / 7 + 1}}));

TEST(Output, PiecesOfOneLineLeaveAsOneWrite) {
  FakeDescriptors fake;
  OutputStream output(fake, 1, "<stdout>", BufferMode::line);
  // Pieces that the buffer holds together with their terminator.
  const std::string first(aBuffer / 3, 'l');
  const std::string second(aBuffer / 3, 'h');
  const std::string line = first + second + "\n";
  output.writeLine({first, second});
  EXPECT_EQ(fake.writeSizes(1), (Sizes{line.size()}));
  EXPECT_EQ(fake.written(1), line);
}

// A buffer's characters leave in one write, with the 13 of each line end
// among them beside them where the descriptors take 13 10: prompt lines are
// held while they leave room, and the one that fills the buffer writes it.
TEST(Output, BlockModeHoldsOutputUntilTheBufferIsFullThenFlushWritesTheRest) {
  const std::size_t lineCharacters = prompt.size() + 1;
  const std::size_t held = (aBuffer - 1) / lineCharacters;
  const std::size_t lineEndsInAFullBuffer = aBuffer / lineCharacters;
  // What the last line puts past the full buffer: nothing, if its line end
  // filled it.
  const std::size_t rest = (held + 1) * lineCharacters - aBuffer;
  for (const std::string lineEnd : lineEndForms) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    const std::size_t extra = lineEnd.size() - 1;
    OutputStream output(fake, 1, "<stdout>", BufferMode::block);
    output.flush();
    EXPECT_TRUE(fake.calls.empty()) << "nothing held, nothing written";
    std::string expected;
    for (std::size_t i = 0; i < held; ++i) {
      output.writeLine({prompt});
      expected += std::string(prompt) + lineEnd;
    }
    EXPECT_TRUE(fake.calls.empty());
    output.writeLine({prompt});
    expected += std::string(prompt) + lineEnd;
    Sizes writes = {aBuffer + lineEndsInAFullBuffer * extra};
    EXPECT_EQ(fake.writeSizes(1), writes);
    output.flush();
    if (rest > 0) writes.push_back(rest + extra);
    EXPECT_EQ(fake.writeSizes(1), writes);
    EXPECT_EQ(fake.written(1), expected);
  }
}

// Lines that are all line ends, and one that fills the buffer to its last
// character with one: the buffer is full at its last character and not
// before.
TEST(Output, ABufferOfLineEndsIsFullAtItsLastCharacter) {
  for (const std::string lineEnd : lineEndForms) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    OutputStream output(fake, 1, "<stdout>", BufferMode::block);
    for (std::size_t i = 0; i + 1 < aBuffer; ++i) output.writeLine({});
    EXPECT_TRUE(fake.calls.empty()) << lineEnd.size();
    output.writeLine({});
    EXPECT_EQ(fake.writeSizes(1), (Sizes{aBuffer * lineEnd.size()}));
    output.writeLine({std::string(aBuffer - 3, 'x')});
    output.writeLine({});
    EXPECT_EQ(fake.writeSizes(1).size(), 1u) << "a character short of a buffer held";
    output.writeLine({});
    EXPECT_EQ(fake.writeSizes(1),
              (Sizes{aBuffer * lineEnd.size(), aBuffer - 3 + 3 * lineEnd.size()}));
  }
}

// A line shorter than a buffer, written at its terminator, taken a third
// at a time.
TEST(Output, ShortWritesContinueWithTheRest) {
  FakeDescriptors fake;
  const std::size_t taken = aBuffer / 5;
  fake.onWrite = [taken](int, std::string_view bytes) {
    return platform::IoResult{std::min(bytes.size(), taken), 0};
  };
  OutputStream output(fake, 1, "<stdout>", BufferMode::line);
  const std::string text(3 * taken, 'x');
  output.writeLine({text});
  EXPECT_EQ(fake.writeSizes(1), (Sizes{3 * taken + 1, 2 * taken + 1, taken + 1, 1}));
  EXPECT_EQ(fake.written(1), text + "\n");
}

// A full buffer of short lines with 13 10 line ends, whose write the
// descriptor cuts at every offset, then once more a byte later, and whose
// rest then either goes out or fails: each write is offered exactly what the
// last left, a cut between a 13 and its 10 included, and after a failure
// the flush sends exactly the rest.
TEST(Output, ShortWritesAtEveryOffsetOfABlockLeaveExactlyTheRestHeld) {
  // Lines of "ab", the first longer where it takes that for the buffer to
  // fill with the text of a line, before its line end.
  const std::string first = "ab" + std::string((aBuffer - 2) % 3, 'c');
  const std::size_t lineEnds = (aBuffer - first.size()) / 3;
  const std::size_t full = aBuffer + lineEnds;
  // Cuts near the block's start and end, its middle and its last character
  // but its line ends, and about the first line's end: each within two lines
  // of them, and so on and between every byte of a line and its line end.
  const std::vector<std::size_t> cuts = testing::aroundEdges(
      {1, first.size() + 2, full / 2, aBuffer, full - 2}, 2 * std::string_view("ab\r\n").size(),
      1, full - 2);
  for (const bool restFails : {false, true}) {
    for (const std::size_t cut : cuts) {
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
          const std::string line = expected.empty() ? first : "ab";
          expected += line;
          output.writeLine({line});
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
  const std::string text(aBuffer / 2, 'w');  // written at its terminator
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
                      WriteMeetingCtrlC{"PartlyWritten", {aBuffer / 4, 0}}),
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
  // A head that leaves the buffer room for the rest and both line ends.
  const std::string_view head = label.substr(0, std::min(label.size(), aBuffer / 2));
  // Taken the same by either way of line input, whether or not it reads.
  for (const bool wholeLines : {false, true}) {
    FakeDescriptors fake;
    fake.deliver("first\nnext\nlast\n");
    StandardStreams streams(fake);
    EXPECT_EQ(joined(streams.input().readLine()), "first");
    InterruptedWhileMade text(fake);
    streams.output().write(head, text);
    streams.output().writeLine({});
    streams.output().writeLine({});
    EXPECT_EQ(fake.calls.size(), 1u) << "nothing written, nothing read since the first line";
    if (wholeLines) {
      EXPECT_THROW(streams.input().takeWholeLines(), Interrupted);
    } else {
      EXPECT_THROW(streams.input().readLine(), Interrupted);
    }
    streams.output().flush();
    EXPECT_EQ(fake.written(1), std::string(head) + "xyz\n\n");
  }
}

TEST(Output, ALongTranslationStopsAtTheNextBufferOnceInterrupted) {
  FakeDescriptors fake;
  const std::string line(8 * aBuffer, 'l');  // a translation of many buffers
  fake.onWrite = [&](int, std::string_view bytes) {
    if (fake.writeSizes(1).size() == 2) fake.requestInterruption();
    return platform::IoResult{bytes.size(), 0};
  };
  OutputStream output(fake, 1, "<stdout>", BufferMode::block);
  TranslationSource translation(LineParts{line});
  EXPECT_THROW(output.write(label, translation), Interrupted);
  EXPECT_EQ(fake.writeSizes(1), (Sizes{aBuffer, aBuffer, aBuffer}));
  output.flush();
  EXPECT_EQ(fake.written(1), (std::string(label) + translated(line)).substr(0, 3 * aBuffer));
}

// A translation made as it is written, whose pieces a buffer's end cuts
// anywhere, leaves in the very calls and bytes that the same text written
// whole does.
TEST(Output, ATranslationLeavesInTheCallsOfTheSameTextWrittenWhole) {
  // The vowels after the label that fill the buffer it ends in, or the next
  // one where fewer than the sweep below would.
  const std::size_t vowelsLeft = aBuffer - label.size() % aBuffer;
  const std::size_t vowelsToTheEnd = vowelsLeft + (vowelsLeft < 4 ? aBuffer : 0);
  for (BufferMode mode : {BufferMode::line, BufferMode::block}) {
    // The buffer's last byte falls before bob, on each of its bytes, and after it.
    for (std::size_t vowels = vowelsToTheEnd - 4; vowels <= vowelsToTheEnd; ++vowels) {
      const std::string line = std::string(vowels, 'a') + "bob" + std::string(aBuffer + aBuffer / 6, 'k');
      WrittenBothWays written;
      writeBothWays(LineParts{line}, mode, written);
      // Full buffers, then the rest with the line end.
      const std::size_t characters = label.size() + translated(line).size() + 1;
      Sizes writes(characters / aBuffer, aBuffer);
      if (characters % aBuffer != 0) writes.push_back(characters % aBuffer);
      EXPECT_EQ(written.made.writeSizes(1), writes) << vowels << " vowels";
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
      {closingLines.begin(), closingLines.end()}, {"ab", tooLong, "c"}, {}};
  for (const auto& lines : sets) {
    std::size_t characters = 0;
    for (std::string_view line : lines) characters += line.size() + 1;
    for (BufferMode mode : {BufferMode::line, BufferMode::block, BufferMode::none}) {
      for (const std::string lineEnd : {"\n", "\r\n"}) {
        // The buffer's end falls on each character of the lines, and past
        // them as far as their move reaches. An unbuffered stream has its
        // buffer's end at every character, wherever the lines begin: the
        // first and the last place stand for them all.
        const std::size_t lastShift = characters + PreparedLines::maxBytes;
        for (std::size_t shift = 0; shift <= lastShift; ++shift) {
          if (mode == BufferMode::none && shift != 0 && shift != lastShift) continue;
          FakeDescriptors prepared;
          FakeDescriptors oneByOne;
          prepared.lineEndForm = oneByOne.lineEndForm = lineEnd;
          OutputStream preparedOutput(prepared, 1, "<stdout>", mode);
          OutputStream oneByOneOutput(oneByOne, 1, "<stdout>", mode);
          const PreparedLines ready = preparedOutput.prepare(lines);
          // Whole buffers and all but `shift` characters of one more.
          const std::string before((shift / aBuffer + 1) * aBuffer - 1 - shift, 't');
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

// The dialogue's own texts take the fast way in a block buffer, in either
// line-end form: the closing lines in one move wherever the buffer holds
// them. A line that takes all of the move's bytes still goes in it.
TEST(Output, TheDialoguesTextsTakeTheFastWays) {
  const std::string tooLong(PreparedLines::maxBytes, 'x');
  const std::array<std::string_view, 1> tooLongLines = {tooLong};
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    OutputStream block(fake, 1, "<stdout>", BufferMode::block);
    EXPECT_EQ(block.prepare(closingLines).movedWhole(),
              detail::closingCharacters <= streamBufferSize)
        << lineEnd.size();
    EXPECT_FALSE(block.prepare(tooLongLines).movedWhole()) << lineEnd.size();
    const std::string fills(PreparedLines::maxBytes - lineEnd.size(), 'x');
    const std::array<std::string_view, 1> fillingLines = {fills};
    EXPECT_EQ(block.prepare(fillingLines).movedWhole(), fills.size() + 1 <= streamBufferSize)
        << lineEnd.size();
  }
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
