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
  const Line result = ma(c.input);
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
    EXPECT_EQ(std::string(match(character).view()), expected) << "byte " << value;
  }
}

TEST(Translation, RecursionGivesOnePiecePerCharacterAndCleanJoinsThem) {
  const Line line = "Hi!";
  std::vector<std::string> pieces;
  for (const Piece& piece : recursion(line)) pieces.emplace_back(piece.view());
  EXPECT_EQ(pieces, (std::vector<std::string>{"HoH", "i", "!"}));
  EXPECT_EQ(clean(recursion(line)), "HoHi!");
  EXPECT_EQ(clean(recursion(Line())), "");
}

TEST(Translation, LongLineIsTranslatedWhole) {
  const Line line(std::size_t{8} * 1024 * 1024, 's');
  const Line result = ma(line);
  ASSERT_EQ(result.size(), 3 * line.size());
  std::string expected;
  for (std::size_t i = 0; i < line.size(); ++i) expected += "sos";
  EXPECT_TRUE(result == expected);
}

}  // namespace
}  // namespace xox
