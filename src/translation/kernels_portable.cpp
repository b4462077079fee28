// The kernels on processors without a vector kernel of their own, or in a
// build that leaves them out: the table walk alone.

#include "translation/kernels.h"

namespace xox::detail {

namespace {
constexpr Kernel tableWalk{"table walk", tableWalkOnly};
}  // namespace

std::span<const Kernel> runnableKernels() { return {&tableWalk, 1}; }

const BulkTranslator fastest = tableWalkOnly;

const LinesTranslator fastestLines = nullptr;

}  // namespace xox::detail
