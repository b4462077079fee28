#!/usr/bin/env bash
# The Windows program: xox.exe for 32-bit x86, checked for what it is and what
# it imports, and the same code built for x86-64, whose unit tests and
# end-to-end tests run under wine64.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in windows-i686 windows-x86_64; do
  cmake --preset "$preset" -DBUILD_TESTING=ON
  cmake --build --preset "$preset" -j "$(nproc)"
done
# Without wine64 the x86-64 build would only check its executable: that must
# not pass for a tested program.
tests=$(ctest --preset windows-x86_64 -N)
if [[ $tests != *windows.e2e.* ]]; then
  echo "windows: no wine64 found, so the Windows program's tests cannot run" >&2
  exit 1
fi
for preset in windows-i686 windows-x86_64; do
  ctest --preset "$preset" -j "$(nproc)"
done
