// The kernels on processors without a vector kernel of their own, or in a
// build that leaves them out: the table walk alone.

#include "translation/kernels.h"

namespace xox::detail {

const Kernel fastest = tableWalkKernel;

std::span<const Kernel> runnableKernels() { return {&tableWalkKernel, 1}; }

}  // namespace xox::detail
