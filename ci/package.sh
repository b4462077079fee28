#!/usr/bin/env bash
# The packages: the Debian package of the Linux program and the ZIP archive of
# the Windows program, each built in a tree of its own. Checks that each holds
# exactly its files, and installs the Debian package into a scratch root to
# run the program it installs.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package: $*" >&2
  exit 1
}

# Runs a command with its output in a log, shown only if it fails.
quietly() {
  if ! "$@" >"$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    fail "failed: $*"
  fi
}

# Configures the program from a preset in build/package-NAME, builds it and
# packs it into $scratch/NAME.
pack() {
  local name=$1 preset=$2
  quietly cmake --preset "$preset" -B "build/package-$name" -DBUILD_TESTING=OFF
  quietly cmake --build "build/package-$name" -j "$(nproc)"
  quietly cpack --config "build/package-$name/CPackConfig.cmake" -B "$scratch/$name"
}

# The one file in $scratch/NAME that matches a pattern.
only_package() {
  local found=("$scratch/$1"/$2)
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "expected one $2 in the $1 packages, found: ${found[*]}"
  echo "${found[0]}"
}

same() {
  diff -u --label expected --label "$1" "$2" "$3" >&2 || fail "$1 differs"
}

# The Linux program, as a Debian package.
pack linux release
deb=$(only_package linux 'xox_*.deb')
dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' >"$scratch/deb-files"
same "files of $(basename "$deb")" <(cat <<'LIST'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/xox
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/xox.1
LIST
) "$scratch/deb-files"
for field in Package Version Architecture Maintainer Section Priority Depends Description; do
  [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "$(basename "$deb") has no $field field"
done
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6; do
  [[ ", $depends" == *", $library "* ]] || fail "$(basename "$deb") does not depend on $library: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
status=0
printf 'Hello\n' | "$root/usr/bin/xox" >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "the installed xox ended with status $status, not 1"
same "standard output of the installed xox" \
  <(printf 'Write your string: \r\nTranslated: HoHelollolo\r\n\r\nWrite your string: \r\n') "$scratch/out"
same "standard error of the installed xox" \
  <(printf 'xox: <stdin>: hGetLine: end of file\r\n') "$scratch/err"

# The Windows program, as a ZIP archive to unpack anywhere.
pack windows windows-i686
zip=$(only_package windows 'xox-*-win32.zip')
top=$(basename "$zip" .zip)
unzip -Z1 "$zip" >"$scratch/zip-files"
same "files of $top.zip" <(printf '%s\n' "$top/README.txt" "$top/xox.exe") <(sort "$scratch/zip-files")
unzip -q "$zip" -d "$scratch/windows/unpacked"
unpacked="$scratch/windows/unpacked/$top"
file -b "$unpacked/xox.exe" | grep -q '^PE32 executable (console) Intel 80386' ||
  fail "xox.exe is not a 32-bit x86 console program: $(file -b "$unpacked/xox.exe")"
# Nothing but the DLLs every Windows has, so the archive needs nothing else.
i686-w64-mingw32-objdump -p "$unpacked/xox.exe" | sed -n 's/^\s*DLL Name: //p' | while read -r dll; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll) ;;
    *) fail "xox.exe needs $dll, which the archive does not hold" ;;
  esac
done
if grep -qv $'\r$' "$unpacked/README.txt"; then
  fail "README.txt has a line that does not end in CR LF"
fi

echo "package: $(basename "$deb") and $top.zip hold their files; the installed xox translates"
