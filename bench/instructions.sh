#!/usr/bin/env bash
# Counts the instructions xox runs on the first 5 MB of make_input.py's prose,
# from a file to a file, with valgrind's callgrind: the same count on any
# machine and under any load, so that a change to the program's own work can
# be judged without timing noise. Prints the total, the count per input byte
# and the functions that take the most. Needs valgrind and python3 besides the
# build tools. Give another program to count with --xox PATH, and --crlf to
# end every line of the prose in 13 10, as a file saved on Windows has it;
# --counts FILE keeps callgrind's counts there, for callgrind_annotate.
set -euo pipefail
cd "$(dirname "$0")/.."
xox=
crlf=
counts=
while [ $# -gt 0 ]; do
  case $1 in
    --xox) xox=$2; shift 2 ;;
    --crlf) crlf=yes; shift ;;
    --counts) counts=$2; shift 2 ;;
    *) echo "usage: $0 [--xox PATH] [--crlf] [--counts FILE]" >&2; exit 2 ;;
  esac
done
if [ -z "$xox" ]; then
  xox=build/bench/xox
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target xox -j "$(nproc)" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$crlf" ]; then
  python3 bench/make_input.py | sed 's/$/\r/' >"$work/prose"
else
  python3 bench/make_input.py >"$work/prose"
fi
head -c 5000000 "$work/prose" >"$work/input"
valgrind --tool=callgrind --callgrind-out-file="$work/counts" "$xox" \
  <"$work/input" >"$work/output" 2>"$work/valgrind.log" || true
if [ -n "$counts" ]; then cp "$work/counts" "$counts"; fi
total=$(callgrind_annotate "$work/counts" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
bytes=$(stat -c %s "$work/input")
echo "instructions: $total for $bytes input bytes: $(python3 -c "print(f'{$total / $bytes:.2f}')") per byte"
callgrind_annotate "$work/counts" | awk '/file:function/ {shown = 1; next} shown && NF && !/^-/' | head -n "${TOP:-12}"
