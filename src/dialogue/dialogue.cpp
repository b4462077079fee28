/*
 * Loops over one output and one input stream, which the entry action takes from a single
 * process-wide object.
 */
#include "dialogue/dialogue.h"

namespace xox {

void run([[maybe_unused]] const Line& line, StandardStreams& streams) {
  // Made here, as the first line output would make them.
  OutputStream& output = streams.output();
  InputStream& input = streams.input();
  // Nothing breaks out, so only an exception from a call below ends it.
  for (;;) {
    output.putLine(prompt);
    const LineParts read = input.readLine();
    output.putText(label);
    output.putTranslation(read);
    output.putLineEnd();
    for (const std::string_view closing : closingLines) output.putLine(closing);
  }
}

void main() { run(Line(), processStreams()); }

StandardStreams& processStreams() {
  // Constructed on the first call; later calls return the same object.
  static StandardStreams streams(platform::systemDescriptors());
  return streams;
}

}  // namespace xox
