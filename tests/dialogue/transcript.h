#pragma once

// What the dialogue writes on standard output, spelled once for the tests,
// before text mode: every line ends in a bare line feed.

#include <string>
#include <string_view>

#include "dialogue/reference_model.h"
#include "dialogue/sizes.h"

namespace xox::testing {

// The prompt and its line end.
inline const std::string promptLine = std::string(prompt) + '\n';

// What one answered line puts on standard output: the prompt line, the label
// line with the line's translation, and the closing lines.
inline std::string cycle(std::string_view line) {
  std::string bytes = promptLine + std::string(label) + translated(line) + '\n';
  for (const std::string_view closing : closingLines) bytes += std::string(closing) + '\n';
  return bytes;
}

}  // namespace xox::testing
