#include "translation/translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// The rooms an output stream hands the translation.
#include "dialogue/sizes.h"
#include "translation/kernels.h"

#include "translation/whole_translation.h"

#if XOX_VECTOR_KERNELS_BUILT
#include <cpuid.h>
#endif

namespace xox {
namespace {

using testing::spelled;
using testing::wholeOf;

struct Case {
  std::string input;
  std::string translated;
};

class TranslationTable : public ::testing::TestWithParam<Case> {};

TEST_P(TranslationTable, TranslatesAndGrowsByTwoPerConsonant) {
  const Case& c = GetParam();
  const Line result = wholeOf(ma(c.input));
  EXPECT_EQ(result, c.translated);
  const auto consonants = std::count_if(c.input.begin(), c.input.end(), [](char ch) {
    return listOfVocals.find(ch) != std::string_view::npos;
  });
  EXPECT_EQ(result.size(), c.input.size() + 2 * static_cast<std::size_t>(consonants));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TranslationTable,
    ::testing::Values(Case{"", ""}, Case{"b", spelled("b*b")}, Case{"B", spelled("B*B")},
                      Case{"W", spelled("W*W")}, Case{"Hello", spelled("H*Hel*ll*lo")},
                      Case{"xyz", spelled("x*xyz*z")}, Case{"Yes, 42!", spelled("Yes*s, 42!")},
                      Case{"aeiouAEIOU", "aeiouAEIOU"}, Case{"bob", spelled("b*bob*b")},
                      Case{"yY\t\r", "yY\t\r"},
                      Case{std::string("a\0b", 3), spelled(std::string_view("a\0b*b", 5))},
                      Case{"\xe9\xff\x80 ok", spelled("\xe9\xff\x80 ok*k")},
                      Case{"bcdfghjklmnpqrstvwxz",
                           spelled("b*bc*cd*df*fg*gh*hj*jk*kl*lm*mn*np*pq*qr*rs*st*tv*vw*wx*xz*z")},
                      Case{"BCDFGHJKLMNPQRSTVXZW",
                           spelled("B*BC*CD*DF*FG*GH*HJ*JK*KL*LM*MN*NP*PQ*QR*RS*ST*TV*VX*XZ*ZW*W")}));

TEST(Translation, ListHoldsExactlyTheFortyConsonants) {
  std::string sorted(listOfVocals);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, "BCDFGHJKLMNPQRSTVWXZbcdfghjklmnpqrstvwxz");
}

TEST(Translation, MatchDoublesOnlyListedCharacters) {
  for (int value = 0; value < 256; ++value) {
    const char character = static_cast<char>(value);
    const bool listed = listOfVocals.find(character) != std::string_view::npos;
    const std::string expected = listed ? std::string{character, insertedVowel, character}
                                        : std::string(1, character);
    EXPECT_EQ(match(character), expected) << "byte " << value;
  }
}

TEST(Translation, RecursionGivesOnePiecePerCharacterAndCleanJoinsThem) {
  const Line line = "Hi!";
  std::vector<std::string> pieces;
  for (std::string_view piece : recursion(line)) pieces.emplace_back(piece);
  EXPECT_EQ(pieces, (std::vector<std::string>{spelled("H*H"), "i", "!"}));
  EXPECT_EQ(wholeOf(clean(recursion(line))), spelled("H*Hi!"));
  EXPECT_EQ(wholeOf(clean(recursion(Line()))), "");
}

TEST(Translation, LongLineIsTranslatedWhole) {
  const Line line(std::size_t{8} * 1024 * 1024, 's');
  const Line result = wholeOf(ma(line));
  ASSERT_EQ(result.size(), 3 * line.size());
  std::string expected;
  for (std::size_t i = 0; i < line.size(); ++i) expected += spelled("s*s");
  EXPECT_TRUE(result == expected);
}

// The translation handed out in parts, into rooms of every small size and
// some large ones, each with guard bytes on both sides: no part writes a byte
// before its room or past its run-on, not even the spare bytes of a piece
// copied in one move, each part fills its room unless the translation ends,
// and the parts join to the whole translation.
TEST(Translation, PartsStayInsideTheirRoomAndJoinToTheWhole) {
  constexpr char guard = '\xa5';  // in none of the lines below
  constexpr std::size_t guardSize = 8;
  const std::vector<Line> lines = {"Hello, bob! xyz\x80 WoW", Line(100, 's'),
                                   Line(1, 'a') + Line(99, 'k'), Line(40, 'e')};
  std::vector<std::size_t> rooms;
  for (std::size_t room = 1; room <= 40; ++room) rooms.push_back(room);
  // Rooms that cut the longest translations, a buffer's room and those
  // beside it, and many buffers'.
  rooms.insert(rooms.end(), {255, 256, streamBufferSize - 1, streamBufferSize,
                             streamBufferSize + 1, 8 * streamBufferSize});
  for (const Line& line : lines) {
    std::string expected;  // piece by piece, without copyTo
    for (const char character : line) expected += match(character);
    for (const std::size_t room : rooms) {
      JoinedPieces translation = ma(line);
      std::string buffer(guardSize + room + JoinedPieces::runOn + guardSize, guard);
      std::string joined;
      for (;;) {
        const std::size_t copied = translation.copyTo(buffer.data() + guardSize, room);
        ASSERT_LE(copied, room + JoinedPieces::runOn);
        ASSERT_EQ(buffer.substr(0, guardSize), std::string(guardSize, guard))
            << "before a room of " << room << " for " << line;
        ASSERT_EQ(buffer.substr(guardSize + room + JoinedPieces::runOn),
                  std::string(guardSize, guard))
            << "past the run-on of a room of " << room << " for " << line;
        joined.append(buffer, guardSize, copied);
        std::fill(buffer.begin() + guardSize, buffer.end() - guardSize, guard);
        // An empty room takes nothing and changes nothing.
        ASSERT_EQ(translation.copyTo(buffer.data() + guardSize, 0), 0u);
        ASSERT_EQ(buffer, std::string(buffer.size(), guard));
        if (copied < room) break;
      }
      EXPECT_EQ(joined, expected) << "rooms of " << room;
      EXPECT_EQ(translation.copyTo(buffer.data() + guardSize, room), 0u) << "nothing after the end";
    }
  }
}

// ---- The kernels beside the table walk ----

// The translation piece by piece, straight from match: what every kernel
// must give.
std::string reference(std::string_view line) {
  std::string translated;
  for (const char character : line) translated += match(character);
  return translated;
}

// `line`'s translation through `kernel`, handed out in parts of `room` bytes
// to a place `offset` bytes into a buffer with guard bytes around the room
// and its run-on; fails the test on any byte written outside them, and on a
// part short of its room before the end.
std::string partsThrough(const detail::Kernel& kernel, std::string_view line, std::size_t room,
                         std::size_t offset = 0) {
  constexpr char guard = '\xa5';
  constexpr std::size_t guardSize = 8;
  JoinedPieces translation(recursion(line), kernel.translate);
  const std::size_t reach = room + JoinedPieces::runOn;
  std::string buffer(guardSize + offset + reach + guardSize, guard);
  char* const out = buffer.data() + guardSize + offset;
  std::string joined;
  for (;;) {
    const std::size_t copied = translation.copyTo(out, room);
    EXPECT_LE(copied, reach);
    const bool outsideUntouched =
        buffer.find_first_not_of(guard) >= guardSize &&
        buffer.find_first_not_of(guard, guardSize + offset + reach) == std::string::npos;
    EXPECT_TRUE(outsideUntouched) << kernel.name << ", room " << room;
    if (!outsideUntouched) return joined;
    joined.append(out, copied);
    std::fill(out, out + reach, guard);
    if (copied < room) return joined;
  }
}

// Lines for the kernels: every byte value, runs of consonants that triple,
// and random lines of every length up to a few groups, from a fixed seed.
std::vector<std::string> kernelLines() {
  std::vector<std::string> lines;
  std::string everyByte;
  for (int value = 0; value < 256; ++value) everyByte += static_cast<char>(value);
  lines.push_back(everyByte);
  lines.emplace_back(everyByte.rbegin(), everyByte.rend());
  lines.emplace_back(200, 'k');
  // The same lines every run: a fixed linear congruential sequence.
  std::uint32_t state = 2026;
  const auto random = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 16;
  };
  const std::string letters =
      std::string("bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZWaeiouyAEIOUY@[`{ \n") + '\0';
  for (std::size_t length = 0; length <= 130; ++length) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i) {
      // Half the characters letters and their neighbours, half any byte.
      line += random() % 2 == 0 ? letters[random() % letters.size()]
                                : static_cast<char>(random() % 256);
    }
    lines.push_back(line);
  }
  return lines;
}

// Which kernels the processor runs, asked of it by cpuid here, apart from the
// program's own way of asking: the reference, then SSSE3, then AVX2 (with
// POPCNT, and with the system saving the vector registers).
std::string kernelsTheProcessorRuns() {
  std::string names = "table walk;";
#if XOX_VECTOR_KERNELS_BUILT
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return names;
  if ((c & bit_SSSE3) != 0) names += "SSSE3;";
  const bool popcnt = (c & bit_POPCNT) != 0;
  if ((c & bit_OSXSAVE) == 0 || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return names;
  unsigned savedLow = 0;
  unsigned savedHigh = 0;
  asm("xgetbv" : "=a"(savedLow), "=d"(savedHigh) : "c"(0));
  if ((savedLow & 6) == 6 && (b & bit_AVX2) != 0 && popcnt) names += "AVX2;";
#endif
  return names;
}

// Every kernel the processor runs is offered, the reference first, and the
// fastest, the one in use, takes the bulk of a line, and lines together.
TEST(Kernels, TheFastOnesRunHereAndTakeTheBulkOfALine) {
  const auto kernels = detail::runnableKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.front().translate, detail::tableWalkOnly) << "the reference comes first";
  EXPECT_EQ(kernels.front().linesTranslatorFor, nullptr);
  EXPECT_EQ(detail::fastest.translate, kernels.back().translate);
  EXPECT_EQ(detail::fastest.linesTranslatorFor, kernels.back().linesTranslatorFor);
  EXPECT_EQ(detail::fastest.pastLastLineFeed, kernels.back().pastLastLineFeed);
  const std::string line(100, 'b');
  std::string out(400, '\0');
  for (const detail::Kernel& kernel : kernels.subspan(1)) {
    EXPECT_NE(kernel.linesTranslatorFor, nullptr) << kernel.name;
    const detail::Bulk bulk = kernel.translate(line.data(), line.size(), out.data(), out.size());
    EXPECT_GE(bulk.taken, 64u) << kernel.name;
    EXPECT_EQ(bulk.made, 3 * bulk.taken) << kernel.name;
    EXPECT_EQ(out.substr(0, bulk.made), reference(line.substr(0, bulk.taken))) << kernel.name;
  }
  std::string names;
  for (const detail::Kernel& kernel : kernels) names += std::string(kernel.name) + ";";
  RecordProperty("kernels", names);
  EXPECT_EQ(names, kernelsTheProcessorRuns());
}

// Every room from nothing to more than the whole translation: each kernel's
// parts are the table walk's, and stay inside their room.
TEST(Kernels, AgreeWithTheTableWalkInRoomsOfEverySize) {
  for (const detail::Kernel& kernel : detail::runnableKernels()) {
    for (const std::string& line : kernelLines()) {
      const std::string expected = reference(line);
      JoinedPieces empty(recursion(line), kernel.translate);
      char untouched = 'u';
      ASSERT_EQ(empty.copyTo(&untouched, 0), 0u);
      ASSERT_EQ(untouched, 'u');
      for (std::size_t room = 1; room <= expected.size() + 64; ++room) {
        ASSERT_EQ(partsThrough(kernel, line, room), expected)
            << kernel.name << ", room " << room << ", line of " << line.size();
      }
    }
  }
}

// Lines and rooms at every alignment a vector load or store can meet.
TEST(Kernels, AgreeWithTheTableWalkAtEveryAlignment) {
  const std::vector<std::string> lines = kernelLines();
  for (const detail::Kernel& kernel : detail::runnableKernels()) {
    for (std::size_t shift = 0; shift < 2 * detail::kernelGroup; ++shift) {
      const std::string& line = lines[shift % 3];  // the long ones
      const std::string shifted = std::string(shift, '.') + line;
      const std::string_view view = std::string_view(shifted).substr(shift);
      for (const std::size_t room : {std::size_t{57}, std::size_t{105}, streamBufferSize}) {
        ASSERT_EQ(partsThrough(kernel, view, room, shift), reference(line))
            << kernel.name << ", shifted by " << shift << ", room " << room;
      }
    }
  }
}

// A view may be of any length: no size arithmetic may wrap, which would take
// a line three times longer than the room for one that fits and write all of
// it. Only the characters whose pieces fill the room may be read, with the
// rest of a group.
TEST(Kernels, AViewLongerThanAThirdOfTheAddressSpaceFillsTheRoomOnly) {
  const std::string line = "Hello, world! " + std::string(50, 'x');
  const std::string_view huge(line.data(), std::numeric_limits<std::size_t>::max() / 3 + 1);
  for (const detail::Kernel& kernel : detail::runnableKernels()) {
    for (const std::size_t room : {std::size_t{1}, std::size_t{40}, std::size_t{100}}) {
      JoinedPieces translation(recursion(huge), kernel.translate);
      std::string out(room + JoinedPieces::runOn, '\0');
      const std::size_t copied = translation.copyTo(out.data(), room);
      ASSERT_GE(copied, room) << kernel.name;
      ASSERT_LE(copied, room + JoinedPieces::runOn) << kernel.name;
      EXPECT_EQ(out.substr(0, copied), reference(line).substr(0, copied)) << kernel.name;
    }
  }
}

// ---- Lines translated together ----

// Where the tests keep a frame: room for texts longer than any below.
using TestFrame = detail::LineFrameTexts<320, 320>;

// A frame as an output stream makes one: closing lines with two-byte line
// ends, of which each fills one character of the room, and a label.
TestFrame testFrame() {
  static constexpr std::array<std::string_view, 3> after = {"", "", "Ask: "};
  return TestFrame::of(after, "\r\n", "Said: ");
}

// A frame knows the bytes that its closing lines' first characters take, a
// line end counting as one, and which of them are line ends: with line ends
// of either size, and for closing lines that take every byte the frame has.
TEST(LineFrames, MapEachCharacterOfTheClosingLinesToItsBytes) {
  struct FrameCase {
    std::vector<std::string_view> lines;
    std::string_view lineEnd;
    std::vector<std::size_t> bytes;  // from one character on
    std::string lineEnds;            // for each character, 'e' for a line end
  };
  constexpr std::size_t wholeBytes = 40;
  using WholeFrame = detail::LineFrameTexts<wholeBytes, 0>;
  const std::string whole(wholeBytes - 1, 'w');
  std::vector<std::size_t> eachByte;
  for (std::size_t byte = 1; byte <= wholeBytes; ++byte) eachByte.push_back(byte);
  const FrameCase cases[] = {
      {{"ab", ""}, "\r\n", {1, 2, 4, 6}, "..ee"},
      {{"ab", ""}, "\n", {1, 2, 3, 4}, "..ee"},
      {{"", "", "Ask: "}, "\r\n", {2, 4, 5, 6, 7, 8, 9, 11}, "ee.....e"},
      {{whole}, "\n", eachByte, std::string(whole.size(), '.') + "e"},
  };
  for (const FrameCase& test : cases) {
    ASSERT_TRUE(WholeFrame::fits(test.lines, test.lineEnd.size(), ""));
    const WholeFrame texts = WholeFrame::of(test.lines, test.lineEnd, "");
    // Its maps alone, which no buffer size changes.
    const detail::LineFrame frame = texts.view(0);
    const std::string where = ::testing::PrintToString(test.lines);
    ASSERT_EQ(frame.afterRoom, test.bytes.size()) << where;
    ASSERT_EQ(frame.afterSize, test.bytes.back()) << where;
    ASSERT_EQ(frame.afterBytes[0], 0u) << where;
    std::string lineEnds;
    for (std::size_t characters = 1; characters <= frame.afterRoom; ++characters) {
      EXPECT_EQ(frame.afterBytes[characters], test.bytes[characters - 1])
          << where << ", " << characters << " characters";
      lineEnds += frame.afterEndsLine[characters] ? 'e' : '.';
    }
    EXPECT_EQ(lineEnds, test.lineEnds) << where;
  }
}

// Texts fit a frame up to the bytes it is sized for, and not a byte past
// them, with line ends of either size, and the frame holds them in order.
TEST(LineFrames, TakeTextsUpToTheBytesTheyAreSizedFor) {
  constexpr std::size_t afterBytes = 45;
  constexpr std::size_t beforeBytes = 37;
  using Frame = detail::LineFrameTexts<afterBytes, beforeBytes>;
  const std::string before(beforeBytes, 'b');
  for (const std::size_t lineEndSize : {std::size_t{1}, std::size_t{2}}) {
    const std::string lineEnd = lineEndSize == 1 ? "\n" : "\r\n";
    const std::string after(afterBytes - 2 * lineEndSize, 'a');
    const std::array<std::string_view, 2> afterLines = {after, ""};
    ASSERT_TRUE(Frame::fits(afterLines, lineEndSize, before)) << lineEndSize;
    const Frame texts = Frame::of(afterLines, lineEnd, before);
    const detail::LineFrame frame = texts.view(0);
    std::string held = after;
    held += lineEnd;
    held += lineEnd;
    held += before;
    EXPECT_EQ(std::string_view(frame.texts, frame.afterSize + frame.beforeSize), held)
        << lineEndSize;
    const std::string longer = after + "a";
    const std::array<std::string_view, 2> longerLines = {longer, ""};
    EXPECT_FALSE(Frame::fits(longerLines, lineEndSize, before)) << lineEndSize;
    EXPECT_FALSE(Frame::fits(afterLines, lineEndSize, before + "b")) << lineEndSize;
  }
}

// What translating the first `taken` bytes of `text` together must make:
// `before` at each line's start that the text holds, each character's
// pieces, and `after` for each line feed.
std::string framedReference(std::string_view text, std::size_t taken,
                            const detail::LineFrame& frame, bool inLine) {
  const std::string_view after(frame.texts, frame.afterSize);
  const std::string_view before(frame.texts + frame.afterSize, frame.beforeSize);
  std::string made;
  for (std::size_t at = 0; at <= taken; ++at) {
    const bool lineStart = at == 0 ? !inLine : text[at - 1] == '\n';
    if (lineStart && at < text.size()) made += before;
    if (at < taken) made += text[at] == '\n' ? after : match(text[at]);
  }
  return made;
}

// The characters that `bytes` hold, each 13 10 of a line end counting as one.
std::size_t charactersIn(std::string_view bytes) {
  std::size_t lineEnds = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos;
       at = bytes.find("\r\n", at + 2)) {
    ++lineEnds;
  }
  return bytes.size() - lineEnds;
}

// The frames the kernels are tried with: one for each way a kernel holds a
// frame, by the bytes of its move between lines, up to ten moves, longer
// than any it holds in registers; each with a size of full buffers that its texts
// fill several of at once, and another that leaves room for a frame.
struct KernelFrame {
  std::vector<std::string> after;
  std::string lineEnd;
  std::string before;
  std::vector<std::size_t> fullSizes;
};

std::vector<KernelFrame> kernelFrames() {
  std::vector<KernelFrame> frames;
  frames.push_back({{"", "", "Ask: "}, "\r\n", "Said: ", {1, 5, 200}});
  for (std::size_t moves = 2; moves <= 10; ++moves) {
    // Closing lines and a label that take all but a byte of `moves` moves.
    const std::size_t bytes = moves * detail::frameMoveStep - 1;
    const std::size_t label = bytes / 3;
    frames.push_back({{"", std::string(bytes - label - 4, 'p')},
                      "\r\n",
                      std::string(label, 'l'),
                      {3, bytes + 100}});
  }
  // Three moves, with line ends of one byte.
  constexpr std::size_t bytes = 3 * detail::frameMoveStep;
  frames.push_back({{std::string(bytes - 20 - 1, 'q')}, "\n", std::string(20, 'm'), {7}});
  return frames;
}

// Every limit from the first byte to past the whole text, with guard bytes
// around the limit and its run-on: each kernel makes exactly the framed
// translation of what it takes, moves the limit by the line ends it makes,
// and stops for the reason it gives; and so when it may go on past three
// full buffers, or more than it records at once, which end where a whole
// character does, in a line or in its closing lines, also where a frame
// fills more than one of them. For every way a kernel holds a frame, with
// the first of them on every line of kernelLines.
TEST(LineKernels, MakeTheFramedTranslationOfWhatTheyTakeAndStayInsideTheirRunOn) {
  constexpr char guard = '\xa5';
  constexpr std::size_t guardSize = 8;
  std::vector<std::string> allTexts;
  for (const std::string& line : kernelLines()) allTexts.push_back(line + "\n");
  const std::string mixed =
      "\n\n\nbob\n" + std::string(40, 'k') + "\n\n" + std::string(31, 'e') + "\n";
  allTexts.push_back(mixed);
  const std::vector<std::string> someTexts = {mixed, allTexts[0], "b\n"};
  std::size_t kernelsRun = 0;
  for (const detail::Kernel& kernel : detail::runnableKernels()) {
    if (kernel.linesTranslatorFor == nullptr) continue;
    ++kernelsRun;
    bool first = true;
    for (const KernelFrame& frameCase : kernelFrames()) {
      const std::vector<std::string_view> afterLines(frameCase.after.begin(),
                                                     frameCase.after.end());
      const TestFrame texts = TestFrame::of(afterLines, frameCase.lineEnd, frameCase.before);
      // Buffers on both sides of the least that each look finds filled once
      // at most, which choose a loop of their own.
      std::vector<std::size_t> fullSizes = frameCase.fullSizes;
      const std::size_t filledOnce =
          detail::leastBufferFilledOnceALook(texts.view(0).afterSize, texts.view(0).beforeSize);
      fullSizes.insert(fullSizes.end(), {filledOnce - 1, filledOnce});
      const bool allTextsHere = std::exchange(first, false);
      for (const std::size_t fullSize : fullSizes) {
        const detail::LineFrame frame = texts.view(fullSize);
        const std::size_t extraPerLine = frame.afterSize - frame.afterRoom;
        const std::size_t runOn = detail::linesRunOn(frame.afterSize, frame.beforeSize);
        const detail::LinesTranslator translateLines = kernel.linesTranslatorFor(frame);
        for (const std::string& text : allTextsHere ? allTexts : someTexts) {
          // The kernel may read past the text's end, whatever it finds there.
          const std::string padded = text + std::string(detail::linesOverread, '\n');
          const std::string_view view(padded.data(), text.size());
          for (const bool inLine : {false, true}) {
            const std::string whole = framedReference(text, text.size(), frame, inLine);
            for (const std::size_t fullBuffers : {std::size_t{0}, std::size_t{3},
                                                   detail::fullBuffersCapacity + 2}) {
              for (std::size_t room = 1; room <= whole.size() + 8; ++room) {
                // Room for the limit to move by every full buffer and line end.
                std::string buffer(guardSize + room + fullBuffers * fullSize +
                                       text.size() * extraPerLine + runOn + guardSize,
                                   guard);
                char* const out = buffer.data() + guardSize;
                detail::FullBuffers full;
                full.available = std::min(fullBuffers, detail::fullBuffersCapacity);
                full.size = fullSize;
                const detail::LinesBulk bulk = translateLines(view.data(), view.size(), out,
                                                              out + room, frame, inLine, full);
                const std::string where =
                    std::string(kernel.name) + ", frame of " +
                    std::to_string(frame.afterSize + frame.beforeSize) + ", room " +
                    std::to_string(room) + ", text of " + std::to_string(text.size()) +
                    ", full buffers " + std::to_string(fullBuffers) + " of " +
                    std::to_string(fullSize);
                ASSERT_EQ(buffer.substr(0, guardSize), std::string(guardSize, guard)) << where;
                const auto runOnEnd =
                    static_cast<std::size_t>(bulk.limit - buffer.data()) + runOn;
                ASSERT_LE(runOnEnd, buffer.size() - guardSize) << where;
                ASSERT_EQ(buffer.find_first_not_of(guard, runOnEnd), std::string::npos) << where;
                ASSERT_LE(bulk.taken, text.size()) << where;
                // Stopped for want of room for `after`, it has taken the line
                // feed but made nothing for it.
                const std::size_t framed =
                    bulk.taken - (bulk.stop == detail::LinesStop::roomAfter ? 1 : 0);
                const std::string made(out, bulk.end);
                ASSERT_EQ(made, framedReference(text, framed, frame, inLine)) << where;
                const auto linesEnded = static_cast<std::size_t>(std::count(
                    text.begin(), text.begin() + static_cast<std::ptrdiff_t>(framed), '\n'));
                ASSERT_EQ(bulk.limit,
                          out + room + full.count * fullSize + linesEnded * extraPerLine)
                    << where;
                ASSERT_LE(full.count, full.available) << where;
                // Each full buffer holds as many characters as its room, a line
                // end counting as one, and ends before what was made after it.
                const char* fullStart = out;
                for (std::size_t i = 0; i < full.count; ++i) {
                  const std::string_view held(
                      fullStart, static_cast<std::size_t>(full.ends[i] - fullStart));
                  ASSERT_EQ(charactersIn(held), i == 0 ? room : fullSize)
                      << where << ", buffer " << i;
                  // A buffer that a line end fills ends with one.
                  ASSERT_EQ(full.filledByLineEnd[i], held.back() == '\n')
                      << where << ", buffer " << i;
                  fullStart = full.ends[i];
                }
                ASSERT_LE(fullStart, bulk.end) << where;
                switch (bulk.stop) {
                  case detail::LinesStop::done:
                    ASSERT_EQ(bulk.taken, text.size()) << where;
                    ASSERT_LT(bulk.end, bulk.limit) << where;
                    break;
                  case detail::LinesStop::full:
                    ASSERT_GE(bulk.end, bulk.limit) << where;
                    ASSERT_EQ(full.count, full.available) << where << ": it could have gone on";
                    ASSERT_LT(bulk.taken, text.size()) << where << ": the last line feed is left";
                    break;
                  case detail::LinesStop::roomAfter: {
                    ASSERT_EQ(text[bulk.taken - 1], '\n') << where;
                    // A buffer that its line's translation filled stops `full`.
                    ASSERT_GT(bulk.limit, bulk.end) << where;
                    const auto left = static_cast<std::size_t>(bulk.limit - bulk.end);
                    ASSERT_LE(left, frame.afterRoom) << where;
                    // It may record no more, or `after` fills more than one.
                    ASSERT_TRUE(full.count == full.available || left + fullSize <= frame.afterRoom)
                        << where << ": it could have gone on";
                    break;
                  }
                }
              }
            }
          }
        }
      }
    }
  }
  RecordProperty("line kernels", static_cast<int>(kernelsRun));
}

// Short lines that fill more buffers than it may go on past: the kernel
// stops at the first one it may not, having made exactly what it took.
TEST(LineKernels, GoOnPastNoMoreFullBuffersThanTheyMay) {
  const TestFrame texts = testFrame();
  constexpr std::size_t fullSize = 100;
  const detail::LineFrame frame = texts.view(fullSize);
  // Each line makes at least its translation's seven characters: enough
  // lines to fill two buffers more than it may go on past.
  constexpr std::size_t lines = (detail::fullBuffersCapacity + 2) * fullSize / 7;
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) text += "bob\n";
  const std::string padded = text + std::string(detail::linesOverread, '\n');
  const std::string_view view(padded.data(), text.size());
  constexpr std::size_t room = 100;
  for (const detail::Kernel& kernel : detail::runnableKernels()) {
    if (kernel.linesTranslatorFor == nullptr) continue;
    std::string buffer(framedReference(text, text.size(), frame, false).size() + fullSize +
                           detail::linesRunOn(frame.afterSize, frame.beforeSize),
                       '\0');
    char* const out = buffer.data();
    detail::FullBuffers full;
    full.size = fullSize;
    full.available = detail::fullBuffersCapacity;
    const detail::LinesBulk bulk = kernel.linesTranslatorFor(frame)(view.data(), view.size(), out,
                                                                    out + room, frame, false, full);
    EXPECT_EQ(full.count, detail::fullBuffersCapacity) << kernel.name;
    EXPECT_NE(bulk.stop, detail::LinesStop::done) << kernel.name;
    const std::size_t framed = bulk.taken - (bulk.stop == detail::LinesStop::roomAfter ? 1 : 0);
    EXPECT_EQ(std::string(out, bulk.end), framedReference(text, framed, frame, false))
        << kernel.name;
  }
}

}  // namespace
}  // namespace xox
