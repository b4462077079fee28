#!/usr/bin/env bash
# Fails if two of the objects given, each a kernel file built for its own
# instructions, define a weak symbol in common: the linker keeps one copy of
# such a symbol for the whole program, so one kernel would run code built for
# the other's instructions. Weak symbols are what inline functions and
# templates with external linkage become wherever they are not inlined.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "kernel_symbols: give two or more objects" >&2
  exit 2
fi
weak_symbols() {
  # nm's letters for weak and unique symbols, defined in the object.
  nm --defined-only "$1" | awk '$2 ~ /^[VvWwu]$/ {print $3}' | sort -u
}
status=0
objects=("$@")
for ((i = 0; i < ${#objects[@]}; ++i)); do
  for ((j = i + 1; j < ${#objects[@]}; ++j)); do
    common=$(comm -12 <(weak_symbols "${objects[i]}") <(weak_symbols "${objects[j]}"))
    if [ -n "$common" ]; then
      echo "kernel_symbols: $(basename "${objects[i]}") and $(basename "${objects[j]}") both define:" >&2
      c++filt <<<"$common" | sed 's/^/  /' >&2
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "kernel_symbols: no weak symbol in common among ${#objects[@]} objects"
exit $status
