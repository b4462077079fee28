// The kernels on x86 processors, 32-bit and 64-bit: the vector kernels the
// processor (and, for AVX2, the system, which saves its registers) reports,
// where their tables express this build's consonants.

#include <array>
#include <cstddef>

#include "translation/consonant_classes.h"
#include "translation/kernels.h"

namespace xox::detail {

// Each built for its own instructions, run only once the processor has them.
extern const Kernel ssse3Kernel;
extern const Kernel avx2Kernel;

namespace {

struct Runnable {
  std::array<Kernel, 3> kernels;
  std::size_t count = 0;
};

// The one place that asks the processor what it runs.
Runnable findRunnable() {
  Runnable runnable;
  runnable.kernels[runnable.count++] = tableWalkKernel;
  if (!consonantClasses.expressible) return runnable;
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) runnable.kernels[runnable.count++] = ssse3Kernel;
  // Every processor with AVX2 has POPCNT too, which its kernel uses; but it
  // is asked.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
    runnable.kernels[runnable.count++] = avx2Kernel;
  }
  return runnable;
}

const Runnable runnable = findRunnable();

}  // namespace

std::span<const Kernel> runnableKernels() { return {runnable.kernels.data(), runnable.count}; }

const Kernel fastest = runnable.kernels[runnable.count - 1];

}  // namespace xox::detail
