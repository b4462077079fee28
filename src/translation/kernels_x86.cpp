// The kernels on x86 processors, 32-bit and 64-bit: whichever vector kernel
// the processor (and, for AVX2, the system, which must save its registers)
// supports, as the processor itself reports it.

#include <array>
#include <cstddef>

#include "translation/kernels.h"

namespace xox::detail {

Bulk translateWithSsse3(std::string_view line, char* out, std::size_t room);
Bulk translateWithAvx2(std::string_view line, char* out, std::size_t room);
LinesBulk translateLinesWithSsse3(std::string_view text, char* out, char* limit,
                                  const LineFrame& frame, bool inLine, FullBuffers& full);
LinesBulk translateLinesWithAvx2(std::string_view text, char* out, char* limit,
                                 const LineFrame& frame, bool inLine, FullBuffers& full);

namespace {

struct Runnable {
  std::array<Kernel, 3> kernels;
  std::size_t count = 0;
};

Runnable findRunnable() {
  __builtin_cpu_init();
  Runnable runnable;
  runnable.kernels[runnable.count++] = {"table walk", tableWalkOnly};
  if (__builtin_cpu_supports("ssse3")) {
    runnable.kernels[runnable.count++] = {"SSSE3", translateWithSsse3, translateLinesWithSsse3};
  }
  // Every processor with AVX2 counts bits in one instruction too, but it is
  // asked.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
    runnable.kernels[runnable.count++] = {"AVX2", translateWithAvx2, translateLinesWithAvx2};
  }
  return runnable;
}

const Runnable runnable = findRunnable();

}  // namespace

std::span<const Kernel> runnableKernels() { return {runnable.kernels.data(), runnable.count}; }

const BulkTranslator fastest = runnable.kernels[runnable.count - 1].translate;

const LinesTranslator fastestLines = runnable.kernels[runnable.count - 1].translateLines;

}  // namespace xox::detail
