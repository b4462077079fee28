#pragma once

// Memory held back from the dialogue for the end of the run. The runtime
// allocates every exception it raises, and a stream error's texts need the
// heap too; when the dialogue has used up all the memory there is, the
// ending that stops it would otherwise abort instead of being reported.

namespace xox {

namespace endingReserve {
// Takes the reserve, unless it is held already; false when the system
// refuses the memory.
bool take() noexcept;
// Hands the reserve back to the heap, where the ending's own allocations find
// it. Later calls do nothing.
void giveBack() noexcept;
}  // namespace endingReserve

// Raises what `build` makes, as the ending of the dialogue: the reserve is
// given back first, so that building and raising it cannot run out of
// memory. Every ending is raised here.
template <typename Build>
[[noreturn]] void raiseEnding(Build build) {
  endingReserve::giveBack();
  throw build();
}

}  // namespace xox
