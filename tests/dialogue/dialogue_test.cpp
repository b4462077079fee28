#include "dialogue/dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogue/fake_descriptors.h"
#include "dialogue/stream_error.h"
#include "dialogue/transcript.h"
#include "translation/whole_translation.h"

namespace xox {
namespace {

using Sizes = std::vector<std::size_t>;
using testing::cycle;
using testing::FakeDescriptors;
using testing::promptLine;
using testing::spelled;
using testing::translated;

// Runs the dialogue over `fake` until it stops, and returns what stopped it.
std::string runUntilStopped(FakeDescriptors& fake) {
  StandardStreams streams(fake);
  try {
    run(Line("ignored"), streams);
  } catch (const StreamError& error) {
    streams.output().flush();
    return error.message();
  } catch (const Interrupted&) {
    streams.output().flush();
    return "interrupted";
  }
}

TEST(Dialogue, TwoLinesThenEndOfInputOnAConsole) {
  FakeDescriptors fake;
  fake.characterDevice[0] = fake.characterDevice[1] = true;
  fake.deliver("Hello\n");
  fake.deliver("Yes, 42!\n");
  EXPECT_EQ(runUntilStopped(fake), "<stdin>: hGetLine: end of file");
  EXPECT_EQ(fake.written(1),
            cycle(spelled("H*Hel*ll*lo")) + cycle(spelled("Yes*s, 42!")) + promptLine);
  // Each line leaves at its terminator, in as many full buffers as it
  // fills before it, so every prompt is out before the read that follows it.
  using K = testing::DescriptorCall::Kind;
  Sizes sizes;
  std::vector<K> order;
  const auto line = [&](std::size_t characters) {
    for (; characters >= streamBufferSize; characters -= streamBufferSize) {
      sizes.push_back(streamBufferSize);
      order.push_back(K::write);
    }
    sizes.push_back(characters + 1);
    order.push_back(K::write);
  };
  line(prompt.size());
  for (const std::string& translation : {spelled("H*Hel*ll*lo"), spelled("Yes*s, 42!")}) {
    order.push_back(K::read);
    line(label.size() + translation.size());
    line(0);
    line(prompt.size());
  }
  order.push_back(K::read);
  EXPECT_EQ(fake.writeSizes(1), sizes);
  std::vector<K> calls;
  for (const auto& call : fake.calls) calls.push_back(call.kind);
  EXPECT_EQ(calls, order);
}

// In block mode a buffer is written the moment its last character is held,
// wherever that falls among the line ends and the prompt that close a cycle,
// and so before the next line is read; a line end counts as one character
// in either form. The calls are held to a model of exactly that.
TEST(Dialogue, ABlockIsWrittenWhenFullWhereverItFallsAmongTheLinesThatCloseACycle) {
  using K = testing::DescriptorCall::Kind;
  // The first line that puts the closing lines of the first cycle just past
  // the buffer's end, after the first prompt and the label, at the first
  // buffer end with room for the sweep below before it.
  constexpr std::size_t ahead = prompt.size() + 1 + label.size();
  const std::size_t closingAtTheEnd =
      ((ahead + detail::closingCharacters + 8) / streamBufferSize + 1) * streamBufferSize - ahead;
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    // The buffer's last character falls before, on each of, and after the
    // closing line ends and prompt of the first cycle.
    for (std::size_t length = closingAtTheEnd - detail::closingCharacters - 8;
         length <= closingAtTheEnd + 10; ++length) {
      const std::vector<std::string> lines = {std::string(length, 'a'), "b"};
      std::vector<std::pair<K, std::size_t>> expected;
      std::size_t characters = 0;
      std::size_t bytes = 0;
      const auto output = [&](std::string_view text) {
        for (const char character : text) {
          bytes += character == '\n' ? lineEnd.size() : 1;
          if (++characters == streamBufferSize) {
            expected.emplace_back(K::write, std::exchange(bytes, 0));
            characters = 0;
          }
        }
      };
      output(promptLine);
      // Each line is read whole, in as many reads as it takes, before
      // anything of its cycle.
      const auto readsOf = [](const std::string& line) {
        return (line.size() + 1 + streamBufferSize - 1) / streamBufferSize;
      };
      for (const std::string& line : lines) {
        for (std::size_t read = 0; read < readsOf(line); ++read) {
          expected.emplace_back(K::read, streamBufferSize);
        }
        output(cycle(translated(line)).substr(std::string_view(promptLine).size()) + promptLine);
      }
      expected.emplace_back(K::read, streamBufferSize);  // end of input
      if (bytes > 0) expected.emplace_back(K::write, bytes);

      FakeDescriptors fake;
      fake.lineEndForm = lineEnd;
      for (const std::string& line : lines) {
        const std::string text = line + "\n";
        fake.deliverInReads(text, streamBufferSize);
      }
      EXPECT_EQ(runUntilStopped(fake), "<stdin>: hGetLine: end of file");
      std::vector<std::pair<K, std::size_t>> calls;
      for (const auto& call : fake.calls) calls.emplace_back(call.kind, call.size);
      EXPECT_EQ(calls, expected) << "a first line of " << length << ", line ends of "
                                 << lineEnd.size();
    }
  }
}

TEST(Dialogue, EndOfInputAtTheFirstReadLeavesOnlyThePrompt) {
  FakeDescriptors fake;
  EXPECT_EQ(runUntilStopped(fake), "<stdin>: hGetLine: end of file");
  EXPECT_EQ(fake.written(1), promptLine);
}

TEST(Dialogue, EveryLineIsTranslatedAloneAndNothingIsCarriedOver) {
  FakeDescriptors fake;
  // Longer than two reads, and gathered over three.
  const std::size_t aRead = streamBufferSize;
  const std::string longLine(2 * aRead + aRead / 2, 'k');
  fake.deliver("\n   \nquit\nquit\n");
  fake.deliver(longLine.substr(0, aRead));
  fake.deliver(longLine.substr(aRead, aRead));
  fake.deliver(longLine.substr(2 * aRead) + "\n");
  EXPECT_EQ(runUntilStopped(fake), "<stdin>: hGetLine: end of file");
  std::string expected;
  for (const std::string& translation :
       {std::string(), std::string("   "), spelled("q*quit*t"), spelled("q*quit*t"),
        translated(longLine)}) {
    expected += cycle(translation);
  }
  expected += promptLine;
  EXPECT_EQ(fake.written(1), expected);
}

TEST(Dialogue, StopsWithoutTheLabelLineWhenInterruptedWhileReading) {
  FakeDescriptors fake;
  fake.deliver("first\n");
  fake.interruptDuringRead();
  EXPECT_EQ(runUntilStopped(fake), "interrupted");
  EXPECT_EQ(fake.written(1), cycle(spelled("f*fir*rs*st*t")) + promptLine);
}

TEST(Dialogue, AFailedWriteStopsTheCycle) {
  FakeDescriptors fake;
  fake.characterDevice[1] = true;
  // The write of the label's line end, the first after the first read.
  bool failed = false;
  fake.onWrite = [&](int, std::string_view bytes) {
    if (fake.readSizes().size() == 1 && bytes.back() == '\n' && !std::exchange(failed, true)) {
      return platform::IoResult{0, EPIPE};
    }
    return platform::IoResult{bytes.size(), 0};
  };
  fake.deliver("a\nb\n");
  EXPECT_EQ(runUntilStopped(fake).rfind("<stdout>: hPutChar: resource vanished", 0), 0u);
  EXPECT_EQ(fake.readSizes().size(), 1u) << "no further reads after the failure";
}

}  // namespace
}  // namespace xox
