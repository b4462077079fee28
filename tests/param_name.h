#pragma once

// Names a parameterised test after its case's `name` field: the printed
// values would hold raw bytes.

#include <gtest/gtest.h>

#include <string>

namespace xox::testing {

struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
    return test.param.name;
  }
};

}  // namespace xox::testing
