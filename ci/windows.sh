#!/usr/bin/env bash
# The Windows program: xox.exe for 32-bit x86, checked for what it is and what
# it imports and run end to end under a 32-bit Wine (set up in build/wine32 by
# ci/wine32.sh) together with the unit tests of the same target, and the same
# code built for x86-64, whose unit tests and end-to-end tests run under wine64.
set -euo pipefail
cd "$(dirname "$0")/.."
bash ci/wine32.sh >/dev/null
for preset in windows-i686 windows-x86_64; do
  cmake --preset "$preset" -DBUILD_TESTING=ON
  cmake --build --preset "$preset" -j "$(nproc)"
done
# Without Wine a build would only check its executable, and without the unit
# test program only the program's behaviour end to end: neither must pass for
# a tested program.
for preset in windows-i686 windows-x86_64; do
  tests=$(ctest --preset "$preset" -N)
  if [[ $tests != *windows.e2e.* ]]; then
    echo "windows: no Wine found for $preset, so the Windows program's tests cannot run" >&2
    exit 1
  fi
  if [[ $tests != *" xox_tests"$'\n'* ]]; then
    echo "windows: $preset lists no unit tests (xox_tests), so they would not run" >&2
    exit 1
  fi
done
for preset in windows-i686 windows-x86_64; do
  ctest --preset "$preset" -j "$(nproc)"
done
