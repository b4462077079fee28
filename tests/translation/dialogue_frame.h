#pragma once

// The frames that tests hand to a translation of lines directly, made here
// alone: each is checked to fit, as an output stream checks before it makes
// one, and the dialogue's own is made of its texts, whatever they are.

#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "dialogue/sizes.h"
#include "translation/kernels.h"

namespace xox::testing {

// The frame of `afterLines`, each ended by `lineEnd`, and `before`. A test
// that makes one fails if they do not fit a frame, and gets an empty one.
inline detail::LineFrame fittingFrame(std::span<const std::string_view> afterLines,
                                      std::string_view lineEnd, std::string_view before) {
  if (!detail::LineFrame::fits(afterLines, lineEnd.size(), before)) {
    ADD_FAILURE() << "texts too long for a frame: line ends of " << lineEnd.size()
                  << ", before " << ::testing::PrintToString(before);
    return {};
  }
  return detail::LineFrame::of(afterLines, lineEnd, before);
}

// The dialogue's own frame: its closing lines, each ended by `lineEnd`, and
// its label.
inline detail::LineFrame dialogueFrame(std::string_view lineEnd) {
  return fittingFrame(closingLines, lineEnd, label);
}

}  // namespace xox::testing
