#pragma once

// What the stream tests share: the expected kind of every error number, and
// a way to catch the stream error an operation raises.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue/stream_error.h"
#include "dialogue/streams.h"

namespace xox::testing {

// What one read asks for, and the characters a buffer holds before it is
// written: where line input and output meet their edges.
inline constexpr std::size_t aRead = detail::readBytes;
inline constexpr std::size_t aBuffer = streamBufferSize;

// Both forms a line end is handed to the descriptors in: a line feed, which
// the Windows runtime turns into 13 10, and the 13 10 itself on POSIX.
inline constexpr const char* lineEndForms[] = {"\n", "\r\n"};

struct ErrorNumberCase {
  int number;
  const char* name;  // for test names
  const char* kind;
};

// Every error number the runtime can report, by symbolic name (the runtime
// numbers them differently on each system), with the kind it is shown as.
const std::vector<ErrorNumberCase>& expectedErrorKinds();

// A line handed out in parts, as one string.
std::string joined(LineParts parts);

// Runs `operation`, which must raise a StreamError, and returns it.
template <typename Operation>
StreamError raisedBy(Operation operation) {
  try {
    operation();
  } catch (const StreamError& error) {
    return error;
  }
  ADD_FAILURE() << "no StreamError raised";
  return StreamError("", "", "", "");
}

}  // namespace xox::testing
