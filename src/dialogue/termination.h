#pragma once

// Process entry and every way a run ends: the top-level handler, the
// termination path, the diagnostic line and the exit statuses.

#include <string>
#include <string_view>

namespace xox {

// The program's name for diagnostic lines: the first argument after its last
// slash or backslash. A separator in the very first position does not count,
// and nothing else (such as .exe) is removed.
std::string deriveProgramName(std::string_view firstArgument);

// Registers the console handlers and runs the dialogue under the top-level
// handler, which reports whatever stops it and ends the process.
[[noreturn]] void startProcess(std::string_view firstArgument);

}  // namespace xox
