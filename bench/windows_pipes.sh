#!/usr/bin/env bash
# The Windows program against its calls alone under Wine, from a file and
# through pipes made outside Wine and by a Windows program, for both builds:
# the x86-64 twin under wine64 and xox.exe (i686) under the 32-bit Wine of
# ci/wine32.sh. Options go to windows_pipes.py (--rounds N, --bytes N).
set -euo pipefail
cd "$(dirname "$0")/.."
bash ci/wine32.sh >/dev/null
for preset in windows-x86_64 windows-i686; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target windows_pipes_benchmark -j "$(nproc)" >/dev/null
  "build/$preset/windows_pipes_benchmark" "$@"
done
