#include "dialogue/dialogue.h"

namespace xox {

void run([[maybe_unused]] const Line& line, StandardStreams& streams) {
  for (;;) {
    streams.output().writeLine({prompt});
    const Line input = streams.input().readLine();
    streams.output().writeLine({label, ma(input)});
    streams.output().writeLine({});
  }
}

void main() { run(Line(), processStreams()); }

StandardStreams& processStreams() {
  static StandardStreams streams(platform::systemDescriptors());
  return streams;
}

}  // namespace xox
