#include "translation/translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "translation/whole_translation.h"

namespace xox {
namespace {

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
  EXPECT_EQ(wholeOf(clean(recursion(line))), "HoHi!");
  EXPECT_EQ(wholeOf(clean(recursion(Line()))), "");
}

TEST(Translation, LongLineIsTranslatedWhole) {
  const Line line(std::size_t{8} * 1024 * 1024, 's');
  const Line result = wholeOf(ma(line));
  ASSERT_EQ(result.size(), 3 * line.size());
  std::string expected;
  for (std::size_t i = 0; i < line.size(); ++i) expected += "sos";
  EXPECT_TRUE(result == expected);
}

// The translation handed out in parts, into rooms of every small size and
// some large ones, each with guard bytes on both sides: no part writes a byte
// outside its room, not even the spare bytes of a piece copied in one move,
// and the parts join to the whole translation, whichever way the room's end
// cuts the pieces.
TEST(Translation, PartsStayInsideTheirRoomAndJoinToTheWhole) {
  constexpr char guard = '\xa5';  // in none of the lines below
  constexpr std::size_t guardSize = 8;
  const std::vector<Line> lines = {"Hello, bob! xyz\x80 WoW", Line(100, 's'),
                                   Line(1, 'a') + Line(99, 'k'), Line(40, 'e')};
  std::vector<std::size_t> rooms;
  for (std::size_t room = 1; room <= 40; ++room) rooms.push_back(room);
  rooms.insert(rooms.end(), {255, 256, 511, 512, 513, 4096});
  for (const Line& line : lines) {
    std::string expected;  // piece by piece, without copyTo
    for (const char character : line) expected += match(character);
    for (const std::size_t room : rooms) {
      JoinedPieces translation = ma(line);
      std::string buffer(guardSize + room + guardSize, guard);
      std::string joined;
      for (;;) {
        const std::size_t copied = translation.copyTo(buffer.data() + guardSize, room);
        ASSERT_LE(copied, room);
        ASSERT_EQ(buffer.substr(0, guardSize), std::string(guardSize, guard))
            << "before a room of " << room << " for " << line;
        ASSERT_EQ(buffer.substr(guardSize + room), std::string(guardSize, guard))
            << "after a room of " << room << " for " << line;
        joined.append(buffer, guardSize, copied);
        // An empty room takes nothing and changes nothing.
        ASSERT_EQ(translation.copyTo(buffer.data() + guardSize, 0), 0u);
        if (copied < room) break;
      }
      EXPECT_EQ(joined, expected) << "rooms of " << room;
      EXPECT_EQ(translation.copyTo(buffer.data() + guardSize, room), 0u) << "nothing after the end";
    }
  }
}

}  // namespace
}  // namespace xox
