#pragma once

// What the dialogue writes on standard output, spelled once for the tests,
// before text mode: every line ends in a bare line feed.

#include <string>
#include <string_view>

namespace xox::testing {

inline constexpr const char* promptLine = "Write your string: \n";

// What one answered line puts on standard output.
inline std::string cycle(std::string_view translation) {
  return promptLine + ("Translated: " + std::string(translation)) + "\n\n";
}

}  // namespace xox::testing
