#include "dialogue/dialogue.h"

namespace xox {

namespace {
// The translation as the output stream takes it: made a buffer at a time, so
// that a long line's translation never exists whole and Ctrl-C is taken at
// the next buffer written.
class TranslationSource final : public TextSource {
 public:
  explicit TranslationSource(JoinedPieces translation) : translation_(translation) {}
  std::size_t copyTo(char* out, std::size_t room) override {
    return translation_.copyTo(out, room);
  }

 private:
  JoinedPieces translation_;
};
}  // namespace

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
