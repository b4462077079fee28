#pragma once

// The one line a run may leave on standard error.

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace xox {

// The bytes of the most a diagnostic line gathers before it writes.
inline constexpr std::size_t diagnosticLineBytes = 1024;

// Writes the program name, ": ", the message and a line end to standard
// error, past the standard-error stream, with every line feed (one in the
// program name too) as the descriptors' line end. Both texts are data, never
// a format. A line of diagnosticLineBytes or fewer leaves in one write, so that it is not
// torn apart on a console shared with other programs. Allocates nothing, so
// it can report that memory ran out. Failures are ignored: there is nowhere
// left to report them.
void writeDiagnosticLine(platform::Descriptors& descriptors, std::string_view programName,
                         std::string_view message) noexcept;

}  // namespace xox
