#include "dialogue/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogue/fake_descriptors.h"
#include "dialogue/reference_model.h"
#include "dialogue/stream_error.h"
#include "dialogue/stream_test_support.h"
#include "edge_offsets.h"
#include "param_name.h"

namespace xox {
namespace {

using Sizes = std::vector<std::size_t>;
using testing::FakeDescriptors;
using testing::joined;
using testing::ModelDescriptors;
using testing::ModelEnding;
using testing::ModelOutput;
using testing::plainByte;
using testing::raisedBy;
using testing::translated;
using testing::WriteOutcome;
using testing::WritePlan;

using testing::aBuffer;
using testing::aRead;
using testing::lineEndForms;

std::unique_ptr<InputStream> inputOver(FakeDescriptors& fake) {
  return std::make_unique<InputStream>(fake);
}
std::unique_ptr<OutputStream> outputOver(FakeDescriptors& fake, BufferMode mode) {
  return std::make_unique<OutputStream>(fake, platform::standardOutput, streamName::output, mode);
}

std::string plain(std::size_t size) { return std::string(size, plainByte()); }

// Characters that count up and wrap, consonants and all, so that a byte
// lost, doubled or moved shows.
std::string countingUp(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < size; ++i) text += "Hello, world! 42 times."[i % 23];
  return text;
}

// How an operation ended: "" when it completed, "interrupted", or the
// message of the stream error it raised.
template <typename Operation>
std::string endingOf(Operation operation) {
  try {
    operation();
  } catch (const StreamError& error) {
    return error.message();
  } catch (const Interrupted&) {
    return "interrupted";
  }
  return {};
}

// The characters of what was written, a line end in `lineEnd`'s form
// counting as one: for texts without a 13 of their own.
std::size_t charactersIn(std::string_view bytes, std::string_view lineEnd) {
  std::size_t lineEnds = 0;
  for (std::size_t at = bytes.find(lineEnd); at != std::string_view::npos;
       at = bytes.find(lineEnd, at + lineEnd.size())) {
    ++lineEnds;
  }
  return bytes.size() - lineEnds * (lineEnd.size() - 1);
}

// `text` as it leaves, each line feed as `lineEnd`.
std::string withLineEnds(std::string_view text, std::string_view lineEnd) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t lineFeed; (lineFeed = text.find('\n')) != std::string_view::npos;) {
    bytes += text.substr(0, lineFeed);
    bytes += lineEnd;
    text.remove_prefix(lineFeed + 1);
  }
  return bytes += text;
}

// ---- Line input ----

TEST(LineInput, GathersALongLineOverSeveralRefills) {
  FakeDescriptors fake;
  const std::size_t rest = aRead / 3;  // shorter than a read
  fake.deliver(std::string(aRead, 'a'));
  fake.deliver(std::string(rest, 'a') + "\n");
  const auto input = inputOver(fake);
  EXPECT_EQ(joined(input->readLine()), std::string(aRead + rest, 'a'));
  EXPECT_EQ(fake.readSizes(), (Sizes{aRead, aRead}));
}

// A line longer than a block of line storage comes back in several parts,
// and its translation, made part after part and a step at a time, leaves as
// the rules say, in either buffering mode.
TEST(LineInput, ALineOfSeveralBlocksIsHandedOutAndTranslatedWhole) {
  // Longer than two blocks, and than the buffer, so that it is gathered.
  const std::string line = countingUp(std::max(2 * LineStorage::blockSize, aRead) + 1000);
  FakeDescriptors fake;
  fake.deliverInReads(line + "\nshort\n", aRead);
  const auto input = inputOver(fake);
  const LineParts parts = input->readLine();
  EXPECT_TRUE(joined(parts) == line);
  LineParts counted = parts;
  std::size_t partCount = 0;
  while (!counted.next().empty()) ++partCount;
  EXPECT_EQ(partCount, (line.size() + LineStorage::blockSize - 1) / LineStorage::blockSize);
  for (const BufferMode mode : {BufferMode::line, BufferMode::block}) {
    FakeDescriptors written;
    const auto output = outputOver(written, mode);
    output->putTranslation(parts);
    output->putLineEnd();
    output->flush();
    ModelDescriptors modelDescriptors({}, {}, written.lineEndForm);
    ModelOutput model(modelDescriptors, mode);
    model.putTranslation(line);
    model.putLineEnd();
    model.flush();
    EXPECT_EQ(testing::firstDifference(modelDescriptors.calls, written.calls), "")
        << (mode == BufferMode::line ? "line mode" : "block mode");
  }
  EXPECT_EQ(joined(input->readLine()), "short") << "storage emptied for the next line";
}

TEST(LineInput, ServesLinesThatArriveTogetherWithoutFurtherReads) {
  const std::string lines = "one\n\ntwo\r\nthree\n";
  if (lines.size() > aRead) GTEST_SKIP() << "the lines must arrive in one read";
  FakeDescriptors fake;
  fake.deliver(lines);
  const auto input = inputOver(fake);
  EXPECT_EQ(joined(input->readLine()), "one");
  EXPECT_EQ(joined(input->readLine()), "");
  EXPECT_EQ(joined(input->readLine()), "two\r");  // a 13 is an ordinary character here
  EXPECT_EQ(joined(input->readLine()), "three");
  EXPECT_EQ(fake.readSizes().size(), 1u);
}

TEST(LineInput, KeepsWhatFollowsATerminatorForTheNextLine) {
  if (aRead < 6) GTEST_SKIP() << "each read's bytes must arrive in one read";
  FakeDescriptors fake;
  fake.deliver("ab\ncd");
  fake.deliver("ef\ngh\n");
  const auto input = inputOver(fake);
  EXPECT_EQ(joined(input->readLine()), "ab");
  EXPECT_EQ(joined(input->readLine()), "cdef");
  EXPECT_EQ(joined(input->readLine()), "gh");
  EXPECT_EQ(fake.readSizes(), (Sizes{aRead, aRead}));
}

TEST(LineInput, ReturnsAFinalLineWithoutTerminatorThenEndOfFile) {
  FakeDescriptors fake;
  const std::string last = "last";
  fake.deliverInReads(last, aRead);
  const std::size_t reads = (last.size() + aRead - 1) / aRead;
  const auto input = inputOver(fake);
  EXPECT_EQ(joined(input->readLine()), last);
  EXPECT_EQ(fake.readSizes().size(), reads + 1) << "the read that met end of input";
  const StreamError error = raisedBy([&] { input->readLine(); });
  EXPECT_EQ(error.message(), "<stdin>: hGetLine: end of file");
  // End of input is not remembered: the next line input reads again.
  EXPECT_EQ(fake.readSizes().size(), reads + 2);
  fake.deliver("m\n");
  EXPECT_EQ(joined(input->readLine()), "m");
}

// A last line that a read does not end, after a read's worth of it has
// been gathered: it comes back whole all the same.
TEST(LineInput, ALastLineLongerThanAReadNeedsNoTerminatorEither) {
  for (const std::size_t rest : {std::size_t{1}, aRead - 1}) {
    FakeDescriptors fake;
    fake.deliver(std::string(aRead, 'a'));
    fake.deliver(std::string(rest, 'b'));
    const auto input = inputOver(fake);
    EXPECT_EQ(joined(input->readLine()), std::string(aRead, 'a') + std::string(rest, 'b'))
        << rest << " bytes in the last read";
    EXPECT_THROW(input->readLine(), StreamError);
  }
}

TEST(LineInput, FailedReadRaisesWithTheRuntimesText) {
  FakeDescriptors fake;
  fake.deliverInReads("partial", aRead);
  fake.failRead(EIO);
  const auto input = inputOver(fake);
  const StreamError error = raisedBy([&] { input->readLine(); });
  EXPECT_EQ(error.message(),
            "<stdin>: hGetLine: hardware fault (" + std::string(std::strerror(EIO)) + ")");
}

TEST(LineInput, ReadsAgainAfterASignalThatAskedForNothing) {
  FakeDescriptors fake;
  fake.failRead(EINTR);
  fake.deliver("x\n");
  const auto input = inputOver(fake);
  EXPECT_EQ(joined(input->readLine()), "x");
  EXPECT_EQ(fake.readSizes().size(), 2u);
}

TEST(LineInput, AReadCutShortByAnInterruptionIsNotEndOfInput) {
  for (const char* gathered : {"", "half a line"}) {
    FakeDescriptors fake;
    fake.deliverInReads(gathered, aRead);
    fake.interruptDuringRead();
    const auto input = inputOver(fake);
    EXPECT_THROW(input->readLine(), Interrupted) << "after '" << gathered << "'";
  }
}

// A line ending on either side of each read's last byte and of the lengths
// where what a read left unended is no longer kept in the buffer but
// gathered (a read's worth) and where the buffer is full (two), then empty
// lines in a row and short lines, read a read's worth at a time as from a
// file, and in shorter reads as from a pipe.
TEST(LineInput, FindsEachLineEndWhereverItFalls) {
  const std::vector<std::string> following = {"", "", "b", "ccccccc", ""};
  std::size_t followingBytes = 0;
  for (const std::string& line : following) followingBytes += line.size() + 1;
  const std::size_t longest = 2 * aRead + 1;
  for (const std::size_t readSize : {aRead, std::max<std::size_t>(aRead / 5, 1)}) {
    std::vector<std::size_t> edges = {aRead, 2 * aRead, longest};
    // Each read's end, up to a few reads in: further ones are alike.
    for (std::size_t end = 0; end <= std::min(longest, 6 * readSize); end += readSize) {
      edges.push_back(end);
    }
    for (const std::size_t length : testing::aroundEdges(edges, followingBytes + 8, 0, longest)) {
      std::vector<std::string> lines = {std::string(length, 'a')};
      lines.insert(lines.end(), following.begin(), following.end());
      std::string bytes;
      for (const std::string& line : lines) bytes += line + "\n";
      FakeDescriptors fake;
      fake.deliverInReads(bytes, readSize);
      const auto input = inputOver(fake);
      for (const std::string& line : lines) {
        ASSERT_EQ(joined(input->readLine()), line)
            << "reads of " << readSize << ", length " << length;
      }
      EXPECT_THROW(input->readLine(), StreamError)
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

class LineInputAfterShorterReads : public ::testing::TestWithParam<ShortReads> {};

TEST_P(LineInputAfterShorterReads, TakesOnlyTheLineFeedsTheLastReadBrought) {
  FakeDescriptors fake;
  for (const std::string& read : GetParam().reads) fake.deliver(read);
  const auto input = inputOver(fake);
  for (const std::string& line : GetParam().lines) EXPECT_EQ(joined(input->readLine()), line);
  EXPECT_EQ(fake.readSizes().size(), GetParam().reads.size()) << "no read before it is needed";
  EXPECT_THROW(input->readLine(), StreamError);
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

std::vector<std::string> linesOf(std::string_view first, std::size_t times, std::string_view last) {
  std::vector<std::string> lines(times, std::string(first));
  lines.emplace_back(last);
  return lines;
}

// A read's worth of short lines, the last cut short where the read ends.
constexpr std::size_t shortLines = aRead / 3;
constexpr std::string_view shortLinesCut = std::string_view("cd").substr(0, aRead % 3);
std::string aReadOfShortLines() {
  return repeated("ab\n", shortLines) + std::string(shortLinesCut);
}

// A line feed among a read's last bytes, with as many after it as a read
// leaves room for, up to two.
constexpr std::size_t afterTheLastLineFeed = std::min<std::size_t>(2, aRead - 1);
constexpr std::size_t beforeTheLastLineFeed = aRead - 1 - afterTheLastLineFeed;

INSTANTIATE_TEST_SUITE_P(Cases, LineInputAfterShorterReads,
                         ::testing::Values(
                             // A full read of line feeds throughout, then a read of two bytes.
                             ShortReads{
                                 "AFullReadThenTwoBytes",
                                 {aReadOfShortLines(), "ef", "g\n"},
                                 linesOf("ab", shortLines, std::string(shortLinesCut) + "efg")},
                             ShortReads{"ALineFeedNearTheReadsEndThenAShortRead",
                                        {std::string(beforeTheLastLineFeed, 'a') + "\n" +
                                             std::string(afterTheLastLineFeed, 'b'),
                                         "c\n"},
                                        {std::string(beforeTheLastLineFeed, 'a'),
                                         std::string(afterTheLastLineFeed, 'b') + "c"}},
                             // What a line feed at the read's start leaves unended is moved to
                             // the buffer's front, where the next read's bytes follow it.
                             ShortReads{"AnUnendedLineMovedToTheFrontThenAShortRead",
                                        {"\n" + std::string(aRead - 1, 'p'), "q\n"},
                                        {"", std::string(aRead - 1, 'p') + "q"}},
                             ShortReads{"LineFeedsOnlyThenOneByteReads",
                                        {std::string(aRead, '\n'), "x", "\n", "\n", "y", "\n"},
                                        [] {
                                          std::vector<std::string> lines(aRead);
                                          lines.insert(lines.end(), {"x", "", "y"});
                                          return lines;
                                        }()}),
                         testing::CaseName());

// What a read leaves unended stays in the buffer while it is fewer bytes
// than a read brings, and is gathered into line storage from a read's worth
// on; either way the line comes back whole.
TEST(LineInput, AnUnendedLineIsGatheredOnlyFromAReadsWorthOn) {
  for (const std::size_t unended : {aRead - 1, aRead}) {
    FakeDescriptors fake;
    fake.deliver(std::string(unended, 'u'));
    fake.deliver("v\n");
    const auto input = inputOver(fake);
    EXPECT_EQ(joined(input->readLine()), std::string(unended, 'u') + "v");
    const std::size_t blocks =
        unended < aRead ? 0 : (unended + 1 + LineStorage::blockSize - 1) / LineStorage::blockSize;
    EXPECT_EQ(input->storageBlocks(), blocks) << unended << " bytes left unended";
  }
}

// A line gathered over many reads holds blocks of its own size only until
// the next line input.
TEST(LineInput, AGatheredLinesStorageIsGivenBackAtTheNextLine) {
  // Longer than three blocks, and than the buffer, so that it is gathered.
  const std::string longLine(3 * LineStorage::blockSize + aRead + 1, 'a');
  const std::size_t itsBlocks =
      (longLine.size() + LineStorage::blockSize - 1) / LineStorage::blockSize;
  FakeDescriptors fake;
  fake.deliverInReads(longLine + "\nab\n", aRead);
  const auto input = inputOver(fake);
  EXPECT_TRUE(joined(input->readLine()) == longLine);
  EXPECT_EQ(input->storageBlocks(), itsBlocks);
  EXPECT_EQ(joined(input->readLine()), "ab");
  EXPECT_EQ(input->storageBlocks(), 1u);
}

// ---- Output ----

// An operation on a stream, as a test scripts it.
struct Op {
  enum class Kind { text, translation, terminator, line, flush };
  Kind kind;
  std::string argument;  // the text, or the line translated

  static Op text(std::string text) { return {Kind::text, std::move(text)}; }
  static Op translation(std::string line) { return {Kind::translation, std::move(line)}; }
  static Op terminator() { return {Kind::terminator, {}}; }
  static Op line(std::string text) { return {Kind::line, std::move(text)}; }
  static Op flush() { return {Kind::flush, {}}; }
};

template <typename Output, typename MakeLine>
void apply(Output& output, const Op& op, MakeLine makeLine) {
  switch (op.kind) {
    case Op::Kind::text:
      output.putText(op.argument);
      break;
    case Op::Kind::translation:
      output.putTranslation(makeLine(op.argument));
      break;
    case Op::Kind::terminator:
      output.putLineEnd();
      break;
    case Op::Kind::line:
      output.putLine(op.argument);
      break;
    case Op::Kind::flush:
      output.flush();
      break;
  }
}

// Runs `ops` on a stream over the fake and on the model of the rules, with
// the same plan for the writes: after each operation the calls so far and
// how it ended must be the rules'; a flush ends both.
::testing::AssertionResult followTheRules(const std::vector<Op>& ops, BufferMode mode,
                                          const std::string& lineEnd, const WritePlan& plan = {}) {
  FakeDescriptors fake;
  fake.lineEndForm = lineEnd;
  testing::script(fake, {}, plan);
  const auto output = outputOver(fake, mode);
  ModelDescriptors modelDescriptors({}, plan, lineEnd);
  ModelOutput model(modelDescriptors, mode);
  std::vector<Op> all = ops;
  all.push_back(Op::flush());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string ending = endingOf(
        [&] { apply(*output, all[i], [](const std::string& l) { return LineParts(l); }); });
    std::string expected;
    try {
      apply(model, all[i], [](const std::string& l) { return std::string_view(l); });
    } catch (const ModelEnding& modelEnding) {
      expected = modelEnding.message;
    }
    if (ending != expected) {
      return ::testing::AssertionFailure() << "operation " << i + 1 << " ended with '" << ending
                                           << "' where the rules end it with '" << expected << "'";
    }
    const std::string difference = testing::firstDifference(modelDescriptors.calls, fake.calls);
    if (!difference.empty()) {
      return ::testing::AssertionFailure() << "after operation " << i + 1 << ": " << difference;
    }
  }
  return ::testing::AssertionSuccess();
}

// The characters an operation puts where its buffer may end: its start,
// either side of each line feed, its end, and for a translation the end of
// its first two steps and of its last whole one: those between are alike.
std::vector<std::size_t> edgesOf(const Op& op) {
  std::vector<std::size_t> edges = {0};
  std::string characters = op.argument;
  if (op.kind == Op::Kind::translation) {
    characters = translated(op.argument);
    const std::size_t steps =
        op.argument.empty() ? 0 : (op.argument.size() - 1) / detail::translationStep;
    for (const std::size_t step : {std::size_t{1}, std::size_t{2}, steps}) {
      if (step == 0 || step > steps) continue;
      const std::string_view made =
          std::string_view(op.argument).substr(0, step * detail::translationStep);
      edges.push_back(translated(made).size());
    }
  }
  if (op.kind == Op::Kind::line || op.kind == Op::Kind::terminator) characters += '\n';
  for (std::size_t at = characters.find('\n'); at != std::string::npos;
       at = characters.find('\n', at + 1)) {
    edges.insert(edges.end(), {at, at + 1});
  }
  edges.push_back(characters.size());
  return edges;
}

// The lengths of plain text before `op` that end a buffer on each of its
// characters within `band` of its edges, each once.
std::vector<std::size_t> heldBeforeForBufferEnds(const Op& op, std::size_t band) {
  std::vector<std::size_t> held;
  const std::vector<std::size_t> edges = edgesOf(op);
  for (const std::size_t end : testing::aroundEdges(edges, band, 0, edges.back() + band)) {
    held.push_back((aBuffer - end % aBuffer) % aBuffer);
  }
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  return held;
}

// Where a buffer's end can fall: in a text, at a line feed inside one, at
// a line's terminator, among a translation's pieces, at a translation
// step's end, and in a text longer than a buffer.
std::vector<Op> sites() {
  return {Op::text("a text, of words"),
          Op::text("ab\n\ncd\ne"),
          Op::terminator(),
          Op::line("xyz"),
          Op::translation("Hello, world"),
          Op::translation(countingUp(detail::translationStep + detail::translationStep / 2)),
          Op::translation(countingUp(detail::translationStep)),
          Op::text(countingUp(2 * aBuffer + 3))};
}

// A buffer is written the moment its last character is held, wherever that
// falls, a line end counting as one in either form: in block mode only
// whole buffers until the flush; in line mode, and unbuffered, also all
// that is held at each line end.
TEST(Output, ABufferIsWrittenTheMomentItsLastCharacterIsHeldWhereverItEnds) {
  for (const Op& site : sites()) {
    for (const std::string lineEnd : lineEndForms) {
      for (const BufferMode mode : {BufferMode::block, BufferMode::line, BufferMode::none}) {
        // An unbuffered stream's buffer ends at every character.
        const std::vector<std::size_t> helds =
            mode == BufferMode::none ? Sizes{0, 1} : heldBeforeForBufferEnds(site, 4);
        for (const std::size_t held : helds) {
          const std::vector<Op> ops = {Op::text(plain(held)), site, Op::text("after"),
                                       Op::terminator()};
          ASSERT_TRUE(followTheRules(ops, mode, lineEnd))
              << "site of " << edgesOf(site).back() << " characters, " << held
              << " held before it, mode " << static_cast<int>(mode) << ", line ends of "
              << lineEnd.size();
          if (mode != BufferMode::block) continue;
          // And held to the rule directly: every write before the flush is
          // a full buffer.
          FakeDescriptors fake;
          fake.lineEndForm = lineEnd;
          const auto output = outputOver(fake, mode);
          for (const Op& op : ops) {
            apply(*output, op, [](const std::string& l) { return LineParts(l); });
          }
          for (const testing::DescriptorCall& call : fake.calls) {
            ASSERT_EQ(charactersIn(call.bytes, lineEnd), aBuffer) << held << " held";
          }
        }
      }
    }
  }
}

// What befalls a write: a failure, a short write and then a failure, a
// write that takes nothing, Ctrl-C during a write that takes all or half,
// and a signal that asked for nothing, at the write given.
std::vector<std::pair<const char*, WritePlan>> troublesAt(std::size_t write) {
  return {{"EPIPE", {{write, {0, EPIPE}}}},
          {"half, then ENOSPC", {{write, {aBuffer / 2}}, {write + 1, {0, ENOSPC}}}},
          {"nothing taken", {{write, {0}}}},
          {"Ctrl-C, all taken", {{write, {WriteOutcome::all, 0, true}}}},
          {"Ctrl-C, half taken", {{write, {aBuffer / 2, 0, true}}}},
          {"Ctrl-C, cut short", {{write, {0, EINTR, true}}}},
          {"a signal that asked for nothing", {{write, {0, EINTR}}}}};
}

// A write that fails, or meets Ctrl-C, ends the operation that made it with
// the stream error of that operation (the terminator's hPutChar, any text's
// commitAndReleaseBuffer, a line feed inside one included) or with the
// interruption; its unwritten bytes stay held for the flush, and what the
// operation would have held after them never leaves. At each site, in each
// mode and either line-end form, at the first write and the second.
TEST(Output, AWriteThatFailsKeepsItsRestForTheFlushAndDropsWhatFollowed) {
  for (const Op& site : sites()) {
    for (const std::string lineEnd : lineEndForms) {
      for (const BufferMode mode : {BufferMode::block, BufferMode::line, BufferMode::none}) {
        const std::vector<std::size_t> helds =
            mode == BufferMode::none ? Sizes{0} : heldBeforeForBufferEnds(site, 1);
        for (const std::size_t held : helds) {
          for (const std::size_t write : {std::size_t{1}, std::size_t{2}}) {
            for (const auto& [trouble, plan] : troublesAt(write)) {
              // Texts after the failure, which find the buffer as the
              // failure left it.
              ASSERT_TRUE(
                  followTheRules({Op::text(plain(held)), site, Op::text("after"), Op::text("more")},
                                 mode, lineEnd, plan))
                  << trouble << " at write " << write << ", site of " << edgesOf(site).back()
                  << " characters, " << held << " held before it, mode " << static_cast<int>(mode)
                  << ", line ends of " << lineEnd.size();
            }
          }
        }
      }
    }
  }
}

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
    const auto output = outputOver(fake, BufferMode::line);
    const std::string text = countingUp(GetParam().characters);
    output->putLine(text);
    Sizes expected = GetParam().writes;
    expected.back() += lineEnd.size() - 1;
    EXPECT_EQ(fake.writeSizes(1), expected) << lineEnd.size();
    EXPECT_EQ(fake.written(1), text + lineEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LineModeWrites,
    ::testing::Values(LineWrites{aBuffer / 3, {aBuffer / 3 + 1}},
                      LineWrites{0, {1}},  // an empty line
                      LineWrites{aBuffer + aBuffer / 6, {aBuffer, aBuffer / 6 + 1}},
                      LineWrites{aBuffer - 1, {aBuffer}}, LineWrites{aBuffer, {aBuffer, 1}},
                      LineWrites{2 * aBuffer + aBuffer / 7, {aBuffer, aBuffer, aBuffer / 7 + 1}}));

// In line mode a line feed inside a text is a line end like the terminator:
// each writes what is held, in either form, and counts as one character.
TEST(Output, ALineFeedInsideATextWritesInLineModeAndCountsAsOneCharacter) {
  if (aBuffer < 4) GTEST_SKIP() << "each line must fit a buffer";
  for (const std::string lineEnd : lineEndForms) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    const auto output = outputOver(fake, BufferMode::line);
    output->putText("ab\n\nc");
    EXPECT_EQ(fake.writeSizes(1), (Sizes{2 + lineEnd.size(), lineEnd.size()}));
    output->putLineEnd();
    std::string expected = "ab" + lineEnd;
    expected += lineEnd + "c";
    expected += lineEnd;
    EXPECT_EQ(fake.written(1), expected);
    // A buffer's worth of characters that are all line ends but one.
    FakeDescriptors block;
    block.lineEndForm = lineEnd;
    const auto blockOutput = outputOver(block, BufferMode::block);
    blockOutput->putText("x" + std::string(aBuffer - 2, '\n'));
    EXPECT_TRUE(block.calls.empty()) << "a character short of a buffer is held";
    blockOutput->putText("\n");
    EXPECT_EQ(block.writeSizes(1), (Sizes{1 + (aBuffer - 1) * lineEnd.size()}));
  }
}

TEST(Output, PiecesOfOneLineLeaveAsOneWrite) {
  FakeDescriptors fake;
  const auto output = outputOver(fake, BufferMode::line);
  // Pieces that the buffer holds together with their terminator.
  const std::string first(aBuffer / 3, 'l');
  const std::string second = plain(aBuffer / 3);
  output->putText(first);
  output->putTranslation(LineParts(second));
  output->putLineEnd();
  EXPECT_EQ(fake.writeSizes(1), (Sizes{first.size() + translated(second).size() + 1}));
  EXPECT_EQ(fake.written(1), first + translated(second) + "\n");
}

// A buffer's characters leave in one write, with the 13 of each line end
// among them beside them where the descriptors take 13 10: lines are held
// while they leave room, and the one that fills the buffer writes it.
TEST(Output, BlockModeHoldsOutputUntilTheBufferIsFullThenFlushWritesTheRest) {
  const std::string text = "ab";
  if (text.size() + 1 > aBuffer) GTEST_SKIP() << "a line must fit a buffer";
  const std::size_t lineCharacters = text.size() + 1;
  const std::size_t held = (aBuffer - 1) / lineCharacters;
  // Whole lines a full buffer holds, and what the last line puts past it.
  const std::size_t lineEndsInAFullBuffer = aBuffer / lineCharacters;
  const std::size_t rest = (held + 1) * lineCharacters - aBuffer;
  for (const std::string lineEnd : lineEndForms) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    const std::size_t extra = lineEnd.size() - 1;
    const auto output = outputOver(fake, BufferMode::block);
    output->flush();
    EXPECT_TRUE(fake.calls.empty()) << "nothing held, nothing written";
    std::string expected;
    for (std::size_t i = 0; i < held; ++i) {
      output->putLine(text);
      expected += text + lineEnd;
    }
    EXPECT_TRUE(fake.calls.empty());
    output->putLine(text);
    expected += text + lineEnd;
    Sizes writes = {aBuffer + lineEndsInAFullBuffer * extra};
    EXPECT_EQ(fake.writeSizes(1), writes) << lineEnd.size();
    output->flush();
    if (rest > 0) writes.push_back(rest + extra);
    EXPECT_EQ(fake.writeSizes(1), writes);
    EXPECT_EQ(fake.written(1), expected);
  }
}

// Lines that are all line ends, and one that fills the buffer to its last
// character with one: the buffer is full at its last character and not
// before.
TEST(Output, ABufferOfLineEndsIsFullAtItsLastCharacter) {
  if (aBuffer < 3) GTEST_SKIP() << "a line and two line ends must fit a buffer";
  for (const std::string lineEnd : lineEndForms) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    const auto output = outputOver(fake, BufferMode::block);
    for (std::size_t i = 0; i + 1 < aBuffer; ++i) output->putLine({});
    EXPECT_TRUE(fake.calls.empty()) << lineEnd.size();
    output->putLine({});
    EXPECT_EQ(fake.writeSizes(1), (Sizes{aBuffer * lineEnd.size()}));
    output->putLine(std::string(aBuffer - 3, 'x'));
    output->putLine({});
    EXPECT_EQ(fake.writeSizes(1).size(), 1u) << "a character short of a buffer held";
    output->putLine({});
    EXPECT_EQ(fake.writeSizes(1),
              (Sizes{aBuffer * lineEnd.size(), aBuffer - 3 + 3 * lineEnd.size()}));
  }
}

// After a flush the buffer is empty and whole again: the next full buffer
// is streamBufferSize characters, wherever the flush left off and however
// many bytes the line ends it wrote took.
TEST(Output, AfterAFlushTheNextBufferIsAWholeOne) {
  if (aBuffer < 2) GTEST_SKIP() << "what the flush writes must leave room in a buffer";
  for (const std::string lineEnd : lineEndForms) {
    for (const std::size_t before :
         {std::size_t{1}, std::max<std::size_t>(aBuffer / 2, 1), aBuffer - 1}) {
      FakeDescriptors fake;
      fake.lineEndForm = lineEnd;
      const auto output = outputOver(fake, BufferMode::block);
      output->putText(plain(1) + std::string(before - 1, '\n'));
      output->flush();
      const std::size_t flushed = 1 + (before - 1) * lineEnd.size();
      output->putText(plain(aBuffer - 1));
      EXPECT_EQ(fake.writeSizes(1), (Sizes{flushed})) << before << ", " << lineEnd.size();
      output->putText(plain(1));
      EXPECT_EQ(fake.writeSizes(1), (Sizes{flushed, aBuffer})) << before << ", " << lineEnd.size();
    }
  }
}

// A line shorter than a buffer, written at its terminator, taken a fifth of
// a buffer at a time.
TEST(Output, ShortWritesContinueWithTheRest) {
  const std::size_t taken = std::max<std::size_t>(aBuffer / 5, 1);
  if (3 * taken + 1 > aBuffer) GTEST_SKIP() << "the line must fit a buffer";
  FakeDescriptors fake;
  fake.onWrite = [taken](int, std::string_view bytes) {
    return platform::IoResult{std::min(bytes.size(), taken), 0};
  };
  const auto output = outputOver(fake, BufferMode::line);
  const std::string text(3 * taken, 'x');
  output->putLine(text);
  EXPECT_EQ(fake.writeSizes(1), (Sizes{3 * taken + 1, 2 * taken + 1, taken + 1, 1}));
  EXPECT_EQ(fake.written(1), text + "\n");
}

// A full buffer of short lines with 13 10 line ends, whose write the
// descriptor cuts at every offset near its edges, then once more a byte
// later, and whose rest then either goes out or fails: each write is offered
// exactly what the last left, a cut between a 13 and its 10 included, and
// after a failure the flush sends exactly the rest.
TEST(Output, ShortWritesAtEveryOffsetOfABlockLeaveExactlyTheRestHeld) {
  // Lines of "ab", the first longer where it takes that for the buffer to
  // fill with the text of a line, before its line end.
  if (aBuffer < 3) GTEST_SKIP() << "a line and its line end must fit a buffer";
  const std::string first = "ab" + std::string((aBuffer - 2) % 3, 'c');
  const std::size_t lineEnds = (aBuffer - first.size()) / 3;  // each after a line of "ab"
  const std::size_t full = aBuffer + lineEnds;
  // The lines as one text, a buffer's worth, whose line feeds are line
  // ends: the last character of the buffer is the last line's text.
  std::string lines = first;
  while (lines.size() < aBuffer) lines += "\nab";
  const std::string expected = withLineEnds(lines, "\r\n");
  const std::vector<std::size_t> cuts =
      testing::aroundEdges({1, first.size() + 2, full / 2, aBuffer, full - 2},
                           2 * std::string_view("ab\r\n").size(), 1, full - 2);
  for (const bool restFails : {false, true}) {
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE(::testing::Message()
                   << "cut at " << cut << (restFails ? ", then a failure" : ""));
      WritePlan plan = {{1, {cut}}, {2, {1}}};
      if (restFails) plan[3] = {0, ENOSPC};
      FakeDescriptors fake;
      fake.lineEndForm = "\r\n";
      testing::script(fake, {}, plan);
      const auto output = outputOver(fake, BufferMode::block);
      const std::string stoppedBy = endingOf([&] { output->putText(lines); });
      EXPECT_EQ(stoppedBy.empty(), !restFails) << stoppedBy;
      output->flush();
      const Sizes offered = fake.writeSizes(1);
      ASSERT_GE(offered.size(), restFails ? 4u : 3u);
      EXPECT_EQ(offered[0], full);
      EXPECT_EQ(offered[1], full - cut);
      EXPECT_EQ(offered[2], full - cut - 1);
      if (restFails) {
        EXPECT_EQ(offered[3], full - cut - 1) << "the flush sends the rest";
      }
      EXPECT_EQ(fake.written(1), expected);
      EXPECT_TRUE(followTheRules({Op::text(lines)}, BufferMode::block, "\r\n", plan));
    }
  }
}

TEST(Output, BytesOfAFailedWriteStayHeldForTheNextFlush) {
  // A line that fits a buffer, written at its terminator.
  const std::string kept = std::string("kept").substr(0, aBuffer - 1);
  FakeDescriptors fake;
  bool refuse = true;
  fake.onWrite = [&](int, std::string_view bytes) {
    return refuse ? platform::IoResult{0, ENOSPC} : platform::IoResult{bytes.size(), 0};
  };
  const auto output = outputOver(fake, BufferMode::line);
  EXPECT_THROW(output->putLine(kept), StreamError);
  output->flush();
  EXPECT_EQ(fake.written(1), "") << "the flush ignores its own failure";
  refuse = false;
  output->flush();
  EXPECT_EQ(fake.written(1), kept + "\n");
  output->flush();
  EXPECT_EQ(fake.writeSizes(1).size(), 3u) << "nothing held after it";
}

TEST(Output, AWriteThatMakesNoProgressFailsInsteadOfSpinning) {
  FakeDescriptors fake;
  fake.onWrite = [](int, std::string_view) { return platform::IoResult{0, 0}; };
  const auto output = outputOver(fake, BufferMode::line);
  // A line that fits a buffer, written at its terminator.
  const StreamError error =
      raisedBy([&] { output->putLine(plain(std::min<std::size_t>(1, aBuffer - 1))); });
  EXPECT_EQ(error.message(),
            "<stdout>: hPutChar: resource exhausted (" + std::string(std::strerror(ENOSPC)) + ")");
  EXPECT_EQ(fake.writeSizes(1).size(), 1u);
}

// A buffer whose write failed is still full: the output that follows writes
// it, alone, before anything more is held, whatever that output is. The
// program itself ends at the failure; a stream that goes on must still cut
// its writes by the rule.
TEST(Output, OutputAfterAFailedWriteBeginsWithTheBufferThatFailed) {
  for (const std::string lineEnd : lineEndForms) {
    for (const Op& after :
         {Op::text("x"), Op::terminator(), Op::line("y"), Op::translation("Hello")}) {
      EXPECT_TRUE(followTheRules({Op::text(plain(aBuffer)), after, Op::text("z"), Op::terminator()},
                                 BufferMode::block, lineEnd, {{1, {0, EPIPE}}}))
          << "line ends of " << lineEnd.size() << ", then an operation of kind "
          << static_cast<int>(after.kind);
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define XOX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XOX_ADDRESS_SANITIZER 1
#endif
#endif

// A translation whose write failed at the last buffer of a step, then a
// whole step's translation more: it must go where the buffer that failed
// left room. Only the address sanitizer sees a translation made past the
// stream's own memory.
TEST(Output, ATranslationAfterAFailedWriteStaysInTheStreamsMemory) {
#if !defined(XOX_ADDRESS_SANITIZER)
  GTEST_SKIP() << "only the address sanitizer sees it";
#endif
  // Consonants, whose translation takes the most room.
  const std::string step(detail::translationStep, listOfVocals.front());
  const std::size_t lastBuffer = translated(step).size() / aBuffer;
  if (lastBuffer == 0) GTEST_SKIP() << "a step's translation must fill a buffer";
  EXPECT_TRUE(followTheRules({Op::translation(step), Op::translation(step), Op::terminator()},
                             BufferMode::block, "\r\n", {{lastBuffer, {0, EPIPE}}}));
}

// The most a block buffer holds before a translation step: a character
// short of full, every character a line end; then steps of consonants, whose
// translation takes the most room. They leave by the rules, and the
// translation stays in the stream's memory, which the address sanitizer
// sees.
TEST(Output, StepsOfConsonantsAfterABufferOfLineEndsLeaveByTheRules) {
  const std::string consonants(2 * detail::translationStep + 1, listOfVocals.front());
  for (const std::string lineEnd : lineEndForms) {
    EXPECT_TRUE(followTheRules(
        {Op::text(std::string(aBuffer - 1, '\n')), Op::translation(consonants), Op::terminator()},
        BufferMode::block, lineEnd))
        << lineEnd.size();
  }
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
  // Written at its terminator, in one write.
  const std::string text(std::max<std::size_t>(aBuffer / 2, 1) - 1, 'w');
  int calls = 0;
  fake.onWrite = [&](int, std::string_view bytes) {
    if (++calls == 1) {
      fake.requestInterruption();
      return GetParam().result;
    }
    return platform::IoResult{bytes.size(), 0};
  };
  const auto output = outputOver(fake, BufferMode::line);
  EXPECT_THROW(output->putLine(text), Interrupted);
  EXPECT_EQ(fake.writeSizes(1).size(), 1u) << "no write after the interruption";
  // The bytes not taken stay held for the flush that ends the run.
  output->flush();
  EXPECT_EQ(fake.written(1), text + "\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, InterruptedWrites,
                         ::testing::Values(WriteMeetingCtrlC{"CutShort", {0, EINTR}},
                                           WriteMeetingCtrlC{"ReaderQuit", {0, EPIPE}},
                                           WriteMeetingCtrlC{"PartlyWritten", {aBuffer / 4, 0}}),
                         testing::CaseName());

// Ctrl-C before a write: the write is not begun, the operation that wanted
// it ends with the interruption, and what it held is there for the flush.
// In block mode nothing wants a write, and nothing is raised.
TEST(Output, AnInterruptionBeforeAWriteKeepsTheWriteFromStarting) {
  if (aBuffer <= 2) GTEST_SKIP() << "the line, its end included, must leave room in a buffer";
  for (const BufferMode mode : {BufferMode::line, BufferMode::block}) {
    FakeDescriptors fake;
    const auto output = outputOver(fake, mode);
    fake.requestInterruption();
    if (mode == BufferMode::line) {
      EXPECT_THROW(output->putLine("x"), Interrupted);
    } else {
      EXPECT_NO_THROW(output->putLine("x"));
    }
    EXPECT_TRUE(fake.calls.empty());
    output->flush();
    EXPECT_EQ(fake.written(1), "x\n");
  }
}

// Ctrl-C while a line is put that writes nothing: the line is held whole,
// ending included, and the next line input takes the interruption before it
// hands out a line, though that line needs no read.
TEST(Output, AnInterruptionDuringALineThatWritesNothingIsTakenAtTheNextLineInput) {
  const std::string lines = "first\nnext\nlast\n";
  const std::string made = "abc";
  if (lines.size() > aRead || label.size() + translated(made).size() + 2 >= aBuffer) {
    GTEST_SKIP() << "the lines must arrive in one read, and the label line fit a buffer";
  }
  FakeDescriptors fake;
  fake.deliver(lines);
  const auto streams = std::make_unique<StandardStreams>(fake);
  EXPECT_EQ(joined(streams->input().readLine()), "first");
  OutputStream& output = streams->output();
  output.putText(label);
  fake.requestInterruption();
  output.putTranslation(LineParts(made));
  output.putLineEnd();
  output.putLine({});
  EXPECT_EQ(fake.calls.size(), 1u) << "nothing written, nothing read since the first line";
  EXPECT_THROW(streams->input().readLine(), Interrupted);
  EXPECT_EQ(fake.calls.size(), 1u);
  output.flush();
  EXPECT_EQ(fake.written(1), std::string(label) + translated(made) + "\n\n");
}

// Ctrl-C during a write inside a long translation: it is taken after that
// write, and no more of the translation leaves; as much when the write is
// the first after a translation step.
TEST(Output, ALongTranslationStopsAtTheNextBufferOnceInterrupted) {
  const std::string line = countingUp(3 * detail::translationStep + 8 * aBuffer);
  const std::string whole = translated(line);
  // The write in the first step, and the first write after it.
  const std::size_t afterTheFirstStep =
      translated(std::string_view(line).substr(0, detail::translationStep)).size() / aBuffer + 1;
  for (const std::size_t interruptedWrite : {std::size_t{3}, afterTheFirstStep}) {
    FakeDescriptors fake;
    testing::script(fake, {}, {{interruptedWrite, {WriteOutcome::all, 0, true}}});
    const auto output = outputOver(fake, BufferMode::block);
    EXPECT_THROW(output->putTranslation(LineParts(line)), Interrupted);
    EXPECT_EQ(fake.writeSizes(1), Sizes(interruptedWrite, aBuffer));
    output->flush();
    EXPECT_EQ(fake.writeSizes(1).size(), interruptedWrite) << "nothing held after it";
    EXPECT_TRUE(fake.written(1) == whole.substr(0, interruptedWrite * aBuffer));
  }
}

// A translation made a step at a time, whose pieces a buffer's end cuts
// anywhere, leaves in the very calls and bytes that the same text put as
// text does.
TEST(Output, ATranslationLeavesInTheCallsOfTheSameTextWrittenWhole) {
  for (const BufferMode mode : {BufferMode::line, BufferMode::block, BufferMode::none}) {
    // An unbuffered stream's buffer ends at every character: a line of two
    // steps is every case of it.
    const std::string line =
        countingUp(2 * detail::translationStep + 5 + (mode == BufferMode::none ? 0 : 2 * aBuffer));
    const Sizes helds =
        mode == BufferMode::none ? Sizes{0} : heldBeforeForBufferEnds(Op::translation(line), 4);
    for (const std::size_t held : helds) {
      FakeDescriptors made;
      FakeDescriptors whole;
      const auto madeOutput = outputOver(made, mode);
      const auto wholeOutput = outputOver(whole, mode);
      madeOutput->putText(plain(held));
      madeOutput->putTranslation(LineParts(line));
      madeOutput->putLineEnd();
      wholeOutput->putLine(plain(held) + translated(line));
      madeOutput->flush();
      wholeOutput->flush();
      ASSERT_EQ(made.writeSizes(1), whole.writeSizes(1)) << held << " held";
      ASSERT_TRUE(made.written(1) == whole.written(1)) << held << " held";
    }
  }
}

// What a translation puts past a full buffer leaves first in the next one,
// in every mode: an unbuffered stream sends it a character at a time.
TEST(Output, WhatATranslationPutsPastAFullBufferLeavesFirstInTheNextOne) {
  struct Case {
    BufferMode mode;
    std::size_t size;
    Sizes writes;
  };
  const std::size_t full = aBuffer;
  // What a block stream holds after three full buffers, with its line end.
  const std::size_t rest = std::min<std::size_t>(7, full - 1);
  for (const std::string lineEnd : lineEndForms) {
    const std::size_t extra = lineEnd.size() - 1;
    Sizes unbuffered(2 * detail::translationStep + 5, 1);
    unbuffered.push_back(1 + extra);
    for (const Case& c :
         {Case{BufferMode::block, 3 * full + rest, {full, full, full, rest + 1 + extra}},
          Case{BufferMode::line, 2 * full - 1, {full, full + extra}},
          Case{BufferMode::line, full, {full, 1 + extra}},
          Case{BufferMode::none, 2 * detail::translationStep + 5, unbuffered}}) {
      FakeDescriptors fake;
      fake.lineEndForm = lineEnd;
      const auto output = outputOver(fake, c.mode);
      const std::string line = plain(c.size);
      output->putTranslation(LineParts(line));
      output->putLineEnd();
      output->flush();
      EXPECT_EQ(fake.writeSizes(1), c.writes) << c.size;
      EXPECT_TRUE(fake.written(1) == translated(line) + lineEnd) << c.size;
    }
  }
}

// A full buffer whose write fails keeps its bytes held, and what the
// translation made past it is never held: it leaves as if it had not been
// made.
TEST(Output, WhatATranslationMadePastABufferWhoseWriteFailedIsNotHeld) {
  FakeDescriptors fake;
  testing::script(fake, {}, {{1, {0, ENOSPC}}});
  const auto output = outputOver(fake, BufferMode::block);
  const std::string line = countingUp(2 * aBuffer);
  EXPECT_THROW(output->putTranslation(LineParts(line)), StreamError);
  output->flush();
  EXPECT_EQ(fake.written(1), translated(line).substr(0, aBuffer));
}

TEST(Output, TheFlushThatEndsARunIsNotCutShortByFurtherInterruptions) {
  FakeDescriptors fake;
  const auto output = outputOver(fake, BufferMode::block);
  output->putLine("held");
  fake.requestInterruption();
  bool cutShortOnce = false;
  fake.onWrite = [&](int, std::string_view bytes) {
    if (!std::exchange(cutShortOnce, true)) return platform::IoResult{0, EINTR};
    return platform::IoResult{bytes.size(), 0};
  };
  output->flush();
  EXPECT_EQ(fake.written(1), "held\n");
}

TEST(Output, UnbufferedStreamSendsEveryCharacterAtOnce) {
  for (const std::string lineEnd : lineEndForms) {
    FakeDescriptors fake;
    fake.lineEndForm = lineEnd;
    const auto error = std::make_unique<OutputStream>(fake, platform::standardError,
                                                      streamName::error, BufferMode::none);
    error->putLine("ab");
    EXPECT_EQ(fake.writeSizes(2), (Sizes{1, 1, lineEnd.size()}));
    error->flush();
    EXPECT_EQ(fake.writeSizes(2).size(), 3u);
    EXPECT_EQ(fake.written(2), "ab" + lineEnd);
  }
}

// ---- The standard streams ----

// The writes of one line put in line mode on an empty buffer, by the rule.
Sizes lineModeWrites(std::size_t characters) {
  Sizes writes(characters / aBuffer, aBuffer);
  writes.push_back(characters % aBuffer + 1);
  return writes;
}

TEST(StandardStreamsTest, ChooseTheModeFromTheDescriptorOnceAtFirstUse) {
  FakeDescriptors fake;
  fake.characterDevice[1] = true;
  const auto streams = std::make_unique<StandardStreams>(fake);
  EXPECT_EQ(streams->outputIfMade(), nullptr) << "made at first use";
  const std::string console = "a console";
  streams->output().putLine(console);
  Sizes writes = lineModeWrites(console.size());
  EXPECT_EQ(fake.writeSizes(1), writes) << "line mode: out at the terminator";
  fake.characterDevice[1] = false;
  const std::string still = "still";
  streams->output().putLine(still);
  const Sizes more = lineModeWrites(still.size());
  writes.insert(writes.end(), more.begin(), more.end());
  EXPECT_EQ(fake.writeSizes(1), writes) << "the mode is not asked again";
  EXPECT_EQ(&streams->output(), streams->outputIfMade());
  streams->error().putLine("e");
  EXPECT_EQ(fake.writeSizes(2), (Sizes{1, 1})) << "standard error holds nothing";
}

TEST(StandardStreamsTest, StandardOutputOnAFileHoldsItsLines) {
  const std::string line = "a file";
  if (line.size() + 1 >= aBuffer) GTEST_SKIP() << "the line must leave room in a buffer";
  FakeDescriptors fake;
  const auto streams = std::make_unique<StandardStreams>(fake);
  streams->output().putLine(line);
  EXPECT_TRUE(fake.calls.empty());
  streams->output().flush();
  EXPECT_EQ(fake.written(1), line + "\n");
}

}  // namespace
}  // namespace xox
