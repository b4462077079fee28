// The facts that ship, each pinned here once: every other unit test takes
// them from the program's own definitions, so that an ordinary change (a
// text, the consonants, the vowel, the buffer size) fails this test alone.

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "dialogue/sizes.h"
#include "translation/translation.h"
#include "translation/whole_translation.h"

namespace xox {
namespace {

TEST(ShippedFacts, AreTheDialoguesTextsTheBufferSizeTheConsonantsTheVowelAndTheirTranslations) {
  EXPECT_EQ(prompt, "Write your string: ");
  EXPECT_EQ(label, "Translated: ");
  ASSERT_EQ(closingLines.size(), 1U);
  EXPECT_EQ(closingLines[0], "");
  EXPECT_EQ(streamBufferSize, 512U);
  EXPECT_EQ(listOfVocals, "bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW");
  EXPECT_EQ(insertedVowel, 'o');
  const std::pair<std::string_view, std::string_view> table[] = {
      {"", ""},
      {"b", "bob"},
      {"B", "BoB"},
      {"W", "WoW"},
      {"Hello", "HoHelollolo"},
      {"xyz", "xoxyzoz"},
      {"Yes, 42!", "Yesos, 42!"},
      {"aeiouAEIOU", "aeiouAEIOU"},
      {"bob", "bobobob"},
  };
  for (const auto& [line, translation] : table) {
    EXPECT_EQ(testing::translated(line), translation) << line;
  }
}

}  // namespace
}  // namespace xox
