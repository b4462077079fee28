#include "dialogue/dialogue.h"

#include <algorithm>

namespace xox {

std::size_t TranslationSource::copyTo(char* out, std::size_t room) {
  char* made = out;
  while (made < out + room) {
    if (part_.empty()) part_ = line_.next();
    if (part_.empty()) break;
    // No more characters than the room holds at three bytes each, and one at least.
    const std::size_t taken = std::min(
        part_.size(), std::max<std::size_t>(static_cast<std::size_t>(out + room - made) / 3, 1));
    made = ma(part_.substr(0, taken), made);
    part_.remove_prefix(taken);
  }
  return static_cast<std::size_t>(made - out);
}

void run([[maybe_unused]] const Line& line, StandardStreams& streams) {
  // Made here, at the first line output, as it would be there.
  OutputStream& output = streams.output();
  InputStream& input = streams.input();
  // The closing lines, prepared once, go in one move wherever the buffer has
  // room for them.
  const PreparedLines closing = output.prepare(closingLines);
  output.writeLine({prompt});
  for (;;) {
    TranslationSource translation(input.readLine());
    output.write(label, translation);
    output.writeLines(closing);
  }
}

void main() { run(Line(), processStreams()); }

StandardStreams& processStreams() {
  static StandardStreams streams(platform::systemDescriptors());
  return streams;
}

}  // namespace xox
