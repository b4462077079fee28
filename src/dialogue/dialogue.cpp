#include "dialogue/dialogue.h"

namespace xox {

// A character's translation never depends on its neighbours, so the
// translations of the parts, one after another, are the line's.
std::size_t TranslationSource::copyTo(char* out, std::size_t room) {
  const std::size_t copied = part_.copyTo(out, room);
  if (copied >= room || line_.done()) return copied;
  return copied + copyFurtherParts(out + copied, room - copied);
}

std::size_t TranslationSource::copyFurtherParts(char* out, std::size_t room) {
  std::size_t copied = 0;
  while (copied < room) {
    const std::string_view next = line_.next();
    if (next.empty()) break;
    part_ = ma(next);
    copied += part_.copyTo(out + copied, room - copied);
  }
  return copied;
}

void run([[maybe_unused]] const Line& line, StandardStreams& streams) {
  // Made here, at the first line output, as it would be there.
  OutputStream& output = streams.output();
  InputStream& input = streams.input();
  // The closing lines, prepared once, go in one move wherever the buffer has
  // room for them.
  const PreparedLines closing = output.prepare(closingLines);
  // The same cycles for every line that lies whole in line input's buffer,
  // all of them at once, where the output stream can take them so.
  const FramedLines cycles =
      output.prepareFrame(label, closingLines, detail::fastest.linesTranslatorFor);
  output.writeLine({prompt});
  for (;;) {
    if (cycles.taken()) {
      if (const std::string_view lines = input.takeWholeLines(); !lines.empty()) {
        output.writeFramedLines(lines, cycles);
        continue;
      }
    }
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
