#!/usr/bin/env bash
# Fails if a kernel object, a kernel file built for its own instructions,
# defines for the linker anything but its Kernel, or if any other object
# defines that Kernel too.
#
# Whatever an object defines with external linkage, the linker may take from
# it for the whole program, or take another object's copy in its place: an
# inline function or a template instantiation (std::min<std::size_t>, say)
# that a kernel file keeps, as an unoptimised build keeps every one, would
# run built for AVX2 on a processor without it, or the kernel would run
# another object's copy. Which objects share such a symbol is not the point:
# the rest of the program, the C++ library linked in, or a later change can
# bring the second copy. So the rule needs no weak or strong letters, which
# nm does not give on COFF (a COMDAT function there shows as T). The one
# definition a kernel exports is its Kernel, read only once the processor
# has said what it runs: kernel_<name>.cpp exports xox::detail::<name>Kernel.
#
# Usage: kernel_symbols.sh [--nm NM] KERNEL_OBJECT... [--others OBJECT...]
# NM is the toolchain's nm (its c++filt is found beside it); the others are
# the program's other objects, named where they define the same symbol.
set -euo pipefail

usage() {
  echo "kernel_symbols: $1" >&2
  echo "usage: kernel_symbols.sh [--nm NM] KERNEL_OBJECT... [--others OBJECT...]" >&2
  exit 2
}

nm=nm
if [ "${1-}" = --nm ]; then
  [ $# -ge 2 ] || usage "--nm needs a program"
  nm=$2
  shift 2
fi
# The same toolchain's demangler: 32-bit COFF names carry one more leading
# underscore, which only it knows to drop.
demangler="${nm%nm}c++filt"
command -v "$demangler" >/dev/null || demangler=c++filt

kernels=()
others=()
while [ $# -gt 0 ] && [ "$1" != --others ]; do
  kernels+=("$1")
  shift
done
if [ $# -gt 0 ]; then
  shift
  others=("$@")
fi
[ ${#kernels[@]} -gt 0 ] || usage "give one or more kernel objects"

# The mangled names an object defines with external linkage, one a line.
external_definitions() {
  "$nm" --extern-only --defined-only --format=posix "$1" | awk '{print $1}' | sort -u
}

objects=("${kernels[@]}" "${others[@]}")
declare -A definers  # mangled name: the indices in objects of those defining it
defined=()           # by index in objects: what each defines, one a line
set -f               # the names are no patterns
for ((i = 0; i < ${#objects[@]}; ++i)); do
  defined[i]=$(external_definitions "${objects[i]}") || usage "$nm cannot read ${objects[i]}"
  for name in ${defined[i]}; do
    definers[$name]+=" $i"
  done
done

# The file names of the objects other than the one at index $1 that define $2.
others_defining() {
  local list="" i
  for i in ${definers[$2]}; do
    [ "$i" -eq "$1" ] || list+="${list:+, }$(basename "${objects[i]}")"
  done
  echo "$list"
}

status=0
for ((k = 0; k < ${#kernels[@]}; ++k)); do
  object=${kernels[k]}
  file=$(basename "$object")
  if [[ ! $file =~ ^kernel_([A-Za-z0-9]+)\.cpp\.o(bj)?$ ]]; then
    usage "$file is not a kernel file's object (kernel_<name>.cpp.o)"
  fi
  kernel="xox::detail::${BASH_REMATCH[1]}Kernel"
  exported=0
  mangled=${defined[k]}
  demangled=$("$demangler" <<<"$mangled")
  while IFS=$'\t' read -r name readable; do
    [ -n "$name" ] || continue
    # AddressSanitizer's indicator beside its Kernel, which stands or falls
    # with the Kernel itself.
    if [[ $name == __odr_asan.* ]] && [ "$("$demangler" <<<"${name#__odr_asan.}")" = "$kernel" ]; then
      continue
    fi
    elsewhere=$(others_defining "$k" "$name")
    if [ "$readable" = "$kernel" ]; then
      exported=1
      if [ -n "$elsewhere" ]; then
        echo "kernel_symbols: $file's $kernel is defined by $elsewhere too" >&2
        status=1
      fi
    else
      if [ -n "$elsewhere" ]; then
        echo "kernel_symbols: $file defines $readable for the linker, as does $elsewhere" >&2
      else
        echo "kernel_symbols: $file defines $readable for the linker (no other object given defines it yet)" >&2
      fi
      status=1
    fi
  done < <(paste <(echo "$mangled") <(echo "$demangled"))
  if [ $exported -eq 0 ]; then
    echo "kernel_symbols: $file does not define $kernel" >&2
    status=1
  fi
done
if [ $status -eq 0 ]; then
  echo "kernel_symbols: each of ${#kernels[@]} kernel objects defines its Kernel alone," \
    "which none of ${#others[@]} other objects defines"
fi
exit $status
