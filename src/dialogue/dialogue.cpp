#include "dialogue/dialogue.h"

namespace xox {

void run([[maybe_unused]] const Line& line, StandardStreams& streams) {
  for (;;) {
    streams.output().writeLine({prompt});
    TranslationSource translation(ma(streams.input().readLine()));
    streams.output().writeLine(label, translation);
    streams.output().writeLine({});
  }
}

void main() { run(Line(), processStreams()); }

StandardStreams& processStreams() {
  static StandardStreams streams(platform::systemDescriptors());
  return streams;
}

}  // namespace xox
