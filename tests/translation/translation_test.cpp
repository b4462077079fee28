#include "translation/translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace xox {
namespace {

struct Case {
  std::string input;
  std::string translated;
};

class TranslationTable : public ::testing::TestWithParam<Case> {};

TEST_P(TranslationTable, TranslatesAndGrowsByTwoPerConsonant) {
  const Case& c = GetParam();
  const Line result = ma(c.input).whole();
  EXPECT_EQ(result, c.translated);
  const auto consonants = std::count_if(c.input.begin(), c.input.end(), [](char ch) {
    return listOfVocals.find(ch) != std::string_view::npos;
  });
  EXPECT_EQ(result.size(), c.input.size() + 2 * static_cast<std::size_t>(consonants));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TranslationTable,
    ::testing::Values(Case{"", ""}, Case{"b", "bob"}, Case{"B", "BoB"}, Case{"W", "WoW"},
                      Case{"Hello", "HoHelollolo"}, Case{"xyz", "xoxyzoz"},
                      Case{"Yes, 42!", "Yesos, 42!"}, Case{"aeiouAEIOU", "aeiouAEIOU"},
                      Case{"bob", "bobobob"}, Case{"yY\t\r", "yY\t\r"},
                      Case{std::string("a\0b", 3), std::string("a\0bob", 5)},
                      Case{"\xe9\xff\x80 ok", "\xe9\xff\x80 okok"},
                      Case{"bcdfghjklmnpqrstvwxz",
                           "bobcocdodfofgoghohjojkoklolmomnonpopqoqrorsostotvovwowxoxzoz"},
                      Case{"BCDFGHJKLMNPQRSTVXZW",
                           "BoBCoCDoDFoFGoGHoHJoJKoKLoLMoMNoNPoPQoQRoRSoSToTVoVXoXZoZWoW"}));

TEST(Translation, ListHoldsExactlyTheFortyConsonants) {
  std::string sorted(listOfVocals);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, "BCDFGHJKLMNPQRSTVWXZbcdfghjklmnpqrstvwxz");
}

TEST(Translation, MatchDoublesOnlyListedCharacters) {
  for (int value = 0; value < 256; ++value) {
    const char character = static_cast<char>(value);
    const bool listed = listOfVocals.find(character) != std::string_view::npos;
    const std::string expected = listed ? std::string{character, 'o', character}
                                        : std::string(1, character);
    EXPECT_EQ(match(character), expected) << "byte " << value;
  }
}

TEST(Translation, RecursionGivesOnePiecePerCharacterAndCleanJoinsThem) {
  const Line line = "Hi!";
  std::vector<std::string> pieces;
  for (std::string_view piece : recursion(line)) pieces.emplace_back(piece);
  EXPECT_EQ(pieces, (std::vector<std::string>{"HoH", "i", "!"}));
  EXPECT_EQ(clean(recursion(line)).whole(), "HoHi!");
  EXPECT_EQ(clean(recursion(Line())).whole(), "");
}

TEST(Translation, LongLineIsTranslatedWhole) {
  const Line line(std::size_t{8} * 1024 * 1024, 's');
  const Line result = ma(line).whole();
  ASSERT_EQ(result.size(), 3 * line.size());
  std::string expected;
  for (std::size_t i = 0; i < line.size(); ++i) expected += "sos";
  EXPECT_TRUE(result == expected);
}

// The translation handed out in parts of every size from one byte up: the
// parts must join to the whole, whichever way the part ends cut the pieces,
// and no part may write outside its room, though pieces are copied in moves
// of four bytes. Lines of consonants put the room's end at every offset of
// the moves; mixed ones at every offset of pieces of both sizes.
TEST(Translation, PartsOfAnySizeJoinToTheWholeTranslationWithinTheirRoom) {
  constexpr std::size_t guard = 8;
  const Line lines[] = {"Hello, bob! xyz\x80 WoW", std::string(30, 'k'),
                        "Strength, rhythm and twelfth queue: aeiou bcdfg."};
  for (const Line& line : lines) {
    const Line whole = ma(line).whole();
    for (std::size_t room = 1; room <= whole.size() + 1; ++room) {
      JoinedPieces translation = ma(line);
      std::string joined;
      std::string part(guard + room + guard, '#');
      for (;;) {
        const std::size_t copied = translation.copyTo(part.data() + guard, room);
        ASSERT_EQ(part.substr(0, guard), std::string(guard, '#')) << "before a part of " << room;
        ASSERT_EQ(part.substr(guard + room), std::string(guard, '#')) << "after a part of " << room;
        joined.append(part, guard, copied);
        if (copied < room) break;
      }
      EXPECT_EQ(joined, whole) << "parts of " << room;
      EXPECT_EQ(translation.copyTo(part.data() + guard, room), 0u) << "nothing after the end";
    }
  }
}

}  // namespace
}  // namespace xox
