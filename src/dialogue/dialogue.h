#pragma once

// The dialogue: ask for a line, show its translation, ask again, for ever.

#include <cstddef>
#include <string_view>

#include "dialogue/streams.h"
#include "translation/translation.h"

namespace xox {

// merge: stand-in until the streams take a translation whole. A line's
// translation as the output stream takes it, made a buffer at a time.
class TranslationSource final : public TextSource {
 public:
  explicit TranslationSource(LineParts line) : line_(line) {}
  std::size_t copyTo(char* out, std::size_t room) override;

 private:
  LineParts line_;
  std::string_view part_;  // what is left of the part under way
};

// Cycles of prompt, read, translation and empty line until a stream fails or
// the dialogue is interrupted; the failure passes out unchanged. The line it
// is given carries nothing: it is neither read nor changed.
[[noreturn]] void run(const Line& line, StandardStreams& streams);

// The program's entry action: the dialogue on the process's own streams.
[[noreturn]] void main();

// The process's standard streams, over the system's descriptors.
StandardStreams& processStreams();

}  // namespace xox
