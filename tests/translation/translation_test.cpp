#include "translation/translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "translation/consonant_classes.h"
#include "translation/kernels.h"
#include "translation/whole_translation.h"

namespace xox {
namespace {

using testing::translated;

bool isConsonant(char character) { return listOfVocals.find(character) != std::string_view::npos; }

// The translation by the rule, from the definitions alone: what every way
// of translating must give.
Line byTheRule(std::string_view line) {
  Line made;
  for (const char character : line) {
    made += character;
    if (isConsonant(character)) made += {insertedVowel, character};
  }
  return made;
}

std::string everyByteValue() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// ---- The rule, whatever the consonants and the vowel ----

TEST(Translation, MatchGivesEveryByteItsPiece) {
  for (const char character : everyByteValue()) {
    const std::string expected = isConsonant(character)
                                     ? std::string{character, insertedVowel, character}
                                     : std::string(1, character);
    EXPECT_EQ(match(character), expected) << "byte " << static_cast<int>(character);
  }
}

TEST(Translation, RecursionGivesAPiecePerCharacterInOrderAndCleanJoinsThem) {
  const std::string line = everyByteValue() + "Hello";
  std::string pieces;
  std::size_t count = 0;
  for (const std::string_view piece : recursion(line)) {
    pieces += piece;
    ++count;
  }
  EXPECT_EQ(count, line.size());
  EXPECT_EQ(pieces, byTheRule(line));
  std::string out(3 * line.size() + translationSlack, '\0');
  out.resize(static_cast<std::size_t>(clean(recursion(line), out.data()) - out.data()));
  EXPECT_EQ(out, byTheRule(line));
  const auto consonants =
      static_cast<std::size_t>(std::count_if(line.begin(), line.end(), isConsonant));
  EXPECT_EQ(out.size(), line.size() + 2 * consonants);
}

TEST(Translation, ALongLineIsTranslatedWhole) {
  std::string line;
  while (line.size() < std::size_t{8} << 20) line += everyByteValue();
  EXPECT_TRUE(translated(line) == byTheRule(line));
}

// ---- Every kernel beside the table walk ----

constexpr std::size_t maxLength = 4 * detail::widestGroup + 8;

// The lines each kernel is tried on: at every length up to a few of the
// widest groups, one of random bytes, one of consonants and other bytes
// mixed, and one of consonants alone; and every byte value, in either order.
std::vector<std::string> kernelLines() {
  std::vector<std::string> lines = {everyByteValue()};
  lines.emplace_back(lines[0].rbegin(), lines[0].rend());
  std::string copied;  // the bytes that are no consonants
  for (const char character : lines[0]) {
    if (!isConsonant(character)) copied += character;
  }
  std::uint32_t state = 2026;  // the same lines every run
  const auto random = [&state](std::size_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  const auto pick = [&](std::string_view from) { return from[random(from.size())]; };
  const std::string consonantsInOrder(listOfVocals);
  for (std::size_t length = 0; length <= maxLength; ++length) {
    std::string any;
    std::string mixed;
    std::string consonants;
    for (std::size_t i = 0; i < length; ++i) {
      any += static_cast<char>(random(256));
      const bool consonant = copied.empty() || (!listOfVocals.empty() && random(2) == 0);
      mixed += consonant ? pick(listOfVocals) : pick(copied);
      if (!consonantsInOrder.empty()) {
        consonants += consonantsInOrder[i % consonantsInOrder.size()];
      }
    }
    lines.insert(lines.end(), {any, mixed, consonants});
  }
  return lines;
}

struct AlignedDelete {
  void operator()(char* block) const {
    ::operator delete[](block, std::align_val_t{detail::widestGroup});
  }
};
using Block = std::unique_ptr<char[], AlignedDelete>;

// A block of exactly `size` bytes that begins where a group would.
Block blockOf(std::size_t size) {
  return Block(static_cast<char*>(::operator new[](size, std::align_val_t{detail::widestGroup})));
}

// `line` through `kernel`, the line `shift` bytes past the start of a group
// and at the very end of its block, so that AddressSanitizer fails a read
// past it; and the output as far past a group's start, between guard bytes
// that are checked with two fills, so that any write outside the
// translation and its slack shows.
::testing::AssertionResult translatesExactly(const detail::Kernel& kernel, std::string_view line,
                                             std::size_t shift) {
  const Block input = blockOf(shift + line.size());
  std::copy(line.begin(), line.end(), input.get() + shift);
  const std::string expected = byTheRule(line);
  constexpr std::size_t guard = 2 * detail::widestGroup;
  const std::size_t outputSize = guard + shift + 3 * line.size() + translationSlack + guard;
  for (const char fill : {'\x5a', '\xa5'}) {
    std::string output(outputSize, fill);
    char* const out = output.data() + guard + shift;
    const char* const end = kernel.translate(input.get() + shift, line.size(), out);
    const auto where = [&] {
      return std::string(kernel.name) + ", length " + std::to_string(line.size()) + ", shift " +
             std::to_string(shift);
    };
    if (std::string_view(out, static_cast<std::size_t>(std::max(end - out, std::ptrdiff_t{0}))) !=
        expected) {
      return ::testing::AssertionFailure() << where() << ": another translation";
    }
    const std::size_t pastSlack = guard + shift + expected.size() + translationSlack;
    if (output.find_first_not_of(fill) < guard + shift ||
        output.find_first_not_of(fill, pastSlack) != std::string::npos) {
      return ::testing::AssertionFailure() << where() << ": a write outside the translation";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Kernels, EachGivesTheTableWalksBytesAndStaysInsideItsLineAndSlack) {
  const std::vector<std::string> lines = kernelLines();
  for (const detail::Kernel& kernel : detail::runnableKernels()) {
    for (const std::string& line : lines) {
      for (std::size_t shift = 0; shift < detail::widestGroup; ++shift) {
        ASSERT_TRUE(translatesExactly(kernel, line, shift));
      }
    }
  }
}

// ---- Which kernel runs ----

// The kernels offered are those the processor runs, where their tables
// express the consonants, and the fastest, the last, is the one in use.
TEST(Kernels, TheFastestThatTheProcessorRunsIsInUse) {
  std::string expected = "table walk;";
#if XOX_VECTOR_KERNELS_BUILT
  __builtin_cpu_init();
  if (detail::consonantClasses.expressible) {
    if (__builtin_cpu_supports("ssse3")) expected += "SSSE3;";
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) expected += "AVX2;";
  }
#endif
  const auto kernels = detail::runnableKernels();
  std::string names;
  for (const detail::Kernel& kernel : kernels) names += std::string(kernel.name) + ";";
  RecordProperty("kernels", names);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(kernels.front().translate, detail::tableWalk);
  EXPECT_EQ(detail::fastest.name, kernels.back().name);
  EXPECT_EQ(detail::fastest.translate, kernels.back().translate);
}

// ma leaves the very bytes past the translation that the fastest kernel
// leaves, which a vector kernel's last store makes other than the table
// walk's.
TEST(Kernels, MaTranslatesThroughTheFastest) {
  const std::string line = everyByteValue();
  const auto through = [&](auto translate) {
    std::string out(3 * line.size() + translationSlack, '\x5a');
    translate(out.data());
    return out;
  };
  const std::string byMa = through([&](char* out) { ma(line, out); });
  EXPECT_EQ(byMa,
            through([&](char* out) { detail::fastest.translate(line.data(), line.size(), out); }));
  if (detail::fastest.translate != detail::tableWalk) {
    EXPECT_NE(byMa, through([&](char* out) { detail::tableWalk(line.data(), line.size(), out); }))
        << "the test cannot tell the kernels apart";
  }
}

// ---- Which consonants the vector kernels' tables express ----

TEST(ConsonantClasses, ExpressEverySetOfBytesBelow128AndNoOther) {
  std::string below128;
  for (int value = 0; value < 128; ++value) below128 += static_cast<char>(value);
  const struct {
    const char* name;
    std::string consonants;
    bool expressible;
  } sets[] = {
      {"none", "", true},
      {"a small letter without its capital", "b", true},
      {"NUL, CR and DEL", std::string("\0\r\x7f", 3), true},
      {"every byte below 128", below128, true},
      {"128", "\x80", false},
      {"255 among letters", "bc\xff", false},
      {"a letter of a code page", "\xe9", false},
  };
  for (const auto& set : sets) {
    const detail::ConsonantClasses classes = detail::consonantClassesOf(set.consonants);
    EXPECT_EQ(classes.expressible, set.expressible) << set.name;
    if (!classes.expressible) continue;
    for (const char character : everyByteValue()) {
      const auto value = static_cast<unsigned char>(character);
      EXPECT_EQ(classes.consonant(value), set.consonants.find(character) != std::string::npos)
          << set.name << ", byte " << static_cast<int>(value);
    }
  }
  // This build's own consonants: by the same rule.
  EXPECT_EQ(detail::consonantClasses.expressible,
            std::all_of(listOfVocals.begin(), listOfVocals.end(), [](char character) {
              return static_cast<unsigned char>(character) < 128;
            }));
}

}  // namespace
}  // namespace xox
