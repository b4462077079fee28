#!/usr/bin/env bash
# The checks beyond the ordinary build: the whole test suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, once as the program runs
# here and once with the references alone, clang-tidy, a bounded run
# of each fuzz target, and a build of the benchmarks so that they keep
# compiling (they are run by hand: see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$jobs"
}

echo "-- unit and end-to-end tests under the sanitizers, with the vector kernels and without"
for preset in asan asan-references; do
  build "$preset"
  ctest --preset "$preset" -j "$jobs"
done

echo "-- clang-tidy"
cmake --preset tidy
# Only the findings: the count of warnings it hid in system headers is noise.
run-clang-tidy-14 -p build/tidy -quiet -j "$jobs" "^$(pwd)/(src|tests|bench)/" 2>&1 |
  { grep -v ' warnings generated\.$' || true; }

echo "-- fuzzing, for a bounded time per target"
build fuzz
ctest --preset fuzz -j "$jobs"

echo "-- benchmarks, built only"
build bench
