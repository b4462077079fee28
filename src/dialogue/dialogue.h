#pragma once

// The dialogue: ask for a line, show its translation, ask again, for ever.

#include "dialogue/streams.h"
#include "translation/translation.h"

namespace xox {

// Cycles of prompt, read, translation and closing lines until a stream fails
// or the dialogue is interrupted; the failure passes out unchanged. `line`
// is neither read nor changed.
[[noreturn]] void run(const Line& line, StandardStreams& streams);

// The program's entry action: the dialogue on the process's own streams.
[[noreturn]] void main();

// The process's standard streams, over the system's descriptors.
StandardStreams& processStreams();

}  // namespace xox
