#include "dialogue/diagnostic_line.h"

#include <algorithm>
#include <cstring>

#include "dialogue/streams.h"

namespace xox {

void writeDiagnosticLine(platform::Descriptors& descriptors, std::string_view programName,
                         std::string_view message) noexcept {
  // Gathered in a fixed buffer; only a line longer than it (a very long
  // program name) leaves in more than one write.
  char line[diagnosticLineBytes];
  std::size_t length = 0;
  auto sendGathered = [&] {
    std::string_view gathered(line, length);
    writeAll(descriptors, platform::standardError, gathered, OnInterruption::carryOn);
    length = 0;
  };
  auto gather = [&](std::string_view text) {
    while (!text.empty()) {
      if (length == sizeof line) sendGathered();
      const std::size_t taken = std::min(sizeof line - length, text.size());
      std::memcpy(line + length, text.data(), taken);
      length += taken;
      text.remove_prefix(taken);
    }
  };
  // Every line feed leaves as a line end, as text mode has it, also one
  // inside the program's name.
  const std::string_view lineEnd = descriptors.lineEnd();
  for (std::string_view text :
       {programName, std::string_view(": "), message, std::string_view("\n")}) {
    for (std::size_t lineFeed; (lineFeed = text.find('\n')) != std::string_view::npos;) {
      gather(text.substr(0, lineFeed));
      gather(lineEnd);
      text.remove_prefix(lineFeed + 1);
    }
    gather(text);
  }
  sendGathered();
}

}  // namespace xox
