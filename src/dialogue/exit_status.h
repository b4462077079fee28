#pragma once

namespace xox::exitStatus {

// A stream failed (end of input included), or memory ran out. No run ends
// with 0: the dialogue has no end of its own.
inline constexpr int failure = 1;
// Ctrl-C or Ctrl-Break stopped the dialogue.
inline constexpr int interrupted = 252;

}  // namespace xox::exitStatus
