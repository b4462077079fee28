#!/usr/bin/env bash
# Builds the optimised program, times it beside sed, perl and the floors that
# its 512-byte reads and writes set (its own calls replayed among them), on
# about 50 MB of prose-like lines and on single lines of 16 and 64 MiB,
# prints the tables and draws the chart.
# Needs python3, sed, perl, dd, strace and GNU time besides the build tools,
# and gnuplot for the chart. Options go to compare.py (for example
# --repetitions 9).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target xox xox_call_floor xox_call_replay -j "$(nproc)" >/dev/null
results=build/bench/compare
python3 bench/compare.py --xox build/bench/xox --call-floor build/bench/bench/xox_call_floor \
  --call-replay build/bench/bench/xox_call_replay --output "$results" "$@"
# The chart is an extra: without gnuplot the tables are the whole result.
if command -v gnuplot >/dev/null; then
  gnuplot -e "data='$results/medians.dat'; output='$results/medians.svg'" bench/medians.gp
  echo "Tables in $results/results.md, chart in $results/medians.svg"
else
  echo "Tables in $results/results.md; no chart, as gnuplot is not installed (package gnuplot-nox)"
fi
