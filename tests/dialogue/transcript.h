#pragma once

// What the dialogue writes on standard output, spelled once for the tests,
// before text mode: every line ends in a bare line feed.

#include <array>
#include <string>
#include <string_view>

#include "dialogue/sizes.h"

namespace xox::testing {

// The prompt and its line end, as one text ended by a zero.
inline constexpr auto promptLineBytes = [] {
  std::array<char, prompt.size() + 2> bytes{};
  prompt.copy(bytes.data(), prompt.size());
  bytes[prompt.size()] = '\n';
  return bytes;
}();
inline constexpr const char* promptLine = promptLineBytes.data();

// What one answered line puts on standard output.
inline std::string cycle(std::string_view translation) {
  return promptLine + (std::string(label) + std::string(translation)) + "\n\n";
}

}  // namespace xox::testing
