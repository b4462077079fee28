// The kernels on processors without a vector kernel of their own, or in a
// build that leaves them out: the table walk alone.

#include "translation/kernels.h"

namespace xox::detail {

const Kernel fastest = referenceKernel;

std::span<const Kernel> runnableKernels() { return {&referenceKernel, 1}; }

}  // namespace xox::detail
