#pragma once

// The frame an output stream makes of the dialogue's own texts, for tests
// that hand it to a translation of lines directly: made here alone, so that a
// test's frame is always one the program could make, whatever the texts.

#include <gtest/gtest.h>

#include <string_view>

#include "dialogue/sizes.h"
#include "translation/kernels.h"

namespace xox::testing {

// The closing lines, each ended by `lineEnd`, and the label; a test that
// uses it fails if they do not fit a frame.
inline detail::LineFrame dialogueFrame(std::string_view lineEnd) {
  EXPECT_TRUE(detail::LineFrame::fits(closingLines, lineEnd.size(), label))
      << "line ends of " << lineEnd.size();
  return detail::LineFrame::of(closingLines, lineEnd, label);
}

}  // namespace xox::testing
