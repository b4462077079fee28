#include "dialogue/diagnostic_line.h"

#include <algorithm>
#include <cstring>

#include "dialogue/streams.h"

namespace xox {

void writeDiagnosticLine(platform::Descriptors& descriptors, std::string_view programName,
                         std::string_view message) noexcept {
  // Gathered in a fixed buffer; only a line longer than it (a very long
  // program name) leaves in more than one write.
  char line[1024];
  std::size_t length = 0;
  auto sendGathered = [&] {
    std::string_view gathered(line, length);
    writeAll(descriptors, platform::standardError, gathered, OnInterruption::carryOn);
    length = 0;
  };
  for (std::string_view text : {programName, std::string_view(": "), message,
                                std::string_view("\n")}) {
    while (!text.empty()) {
      if (length == sizeof line) sendGathered();
      const std::size_t taken = std::min(sizeof line - length, text.size());
      std::memcpy(line + length, text.data(), taken);
      length += taken;
      text.remove_prefix(taken);
    }
  }
  sendGathered();
}

}  // namespace xox
