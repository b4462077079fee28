#pragma once

// The dialogue: ask for a line, show its translation, ask again, for ever.

#include <cstddef>
#include <string_view>

#include "dialogue/streams.h"
#include "translation/translation.h"

namespace xox {

// A line's translation as the output stream takes it: made a buffer at a
// time, part of the line after part, so that it never exists whole and
// Ctrl-C is taken at the next buffer written.
class TranslationSource final : public TextSource {
 public:
  explicit TranslationSource(LineParts line) : line_(line), part_(ma(line_.next())) {}
  std::size_t copyTo(char* out, std::size_t room) override;

 private:
  // The parts after the one under way, once it is done: only a line longer
  // than one read brings has any.
  std::size_t copyFurtherParts(char* out, std::size_t room);

  LineParts line_;
  JoinedPieces part_;  // the translation of the part under way
};
static_assert(JoinedPieces::runOn <= TextSource::runOn);

// Cycles of prompt, read, translation and empty line until a stream fails or
// the dialogue is interrupted; the failure passes out unchanged. The line it
// is given carries nothing: it is neither read nor changed.
[[noreturn]] void run(const Line& line, StandardStreams& streams);

// The program's entry action: the dialogue on the process's own streams.
[[noreturn]] void main();

// The process's standard streams, over the system's descriptors.
StandardStreams& processStreams();

}  // namespace xox
