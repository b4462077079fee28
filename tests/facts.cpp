// Prints the dialogue's facts as the program's own definitions have them, as
// one JSON object, for the end-to-end tests to work their expected bytes out
// from: the prompt, the label, the closing lines, the consonants and the
// vowel put between a consonant and its copy, each as a string of hex digits
// (a text may hold any byte, and text mode may turn this program's line
// feeds into 13 10, which JSON takes as white space), and the buffer size.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogue/sizes.h"
#include "translation/translation.h"

namespace {

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void printHex(std::string_view text) {
  static constexpr std::string_view digits = "0123456789abcdef";
  print("\"");
  for (const char character : text) {
    const auto value = static_cast<unsigned char>(character);
    std::putchar(digits[value >> 4U]);
    std::putchar(digits[value & 15U]);
  }
  print("\"");
}

}  // namespace

int main() {
  print("{\n\"prompt\": ");
  printHex(xox::prompt);
  print(",\n\"label\": ");
  printHex(xox::label);
  print(",\n\"closing_lines\": [");
  const char* separator = "";
  for (const std::string_view line : xox::closingLines) {
    print(separator);
    printHex(line);
    separator = ", ";
  }
  print("],\n\"consonants\": ");
  printHex(xox::listOfVocals);
  print(",\n\"inserted_vowel\": ");
  printHex({&xox::insertedVowel, 1});
  print(",\n\"buffer_size\": ");
  print(std::to_string(xox::streamBufferSize));
  print("\n}\n");
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
