#!/usr/bin/env bash
# The packages: the Debian package of the Linux program and the ZIP archive of
# the Windows program. Each is built twice, in two build trees of its own, and
# the two must be the same bytes. Checks that each holds exactly its files,
# that lintian accepts the Debian package, and installs it into a scratch root
# to run the program it installs.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Every packed file gets the time of the last commit (or, outside a checkout,
# of this run), unless the caller chose one; CPack reads it. The ZIP's DOS
# times are local, and new folders follow the umask.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH TZ=UTC
umask 022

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

# Configures the program from a preset in build/package-NAME-TRY, builds it
# and packs it into $scratch/NAME-TRY.
pack_once() {
  local name=$1 preset=$2 try=$3
  quietly cmake --preset "$preset" -B "build/package-$name-$try" -DBUILD_TESTING=OFF
  quietly cmake --build "build/package-$name-$try" -j "$(nproc)"
  quietly cpack --config "build/package-$name-$try/CPackConfig.cmake" -B "$scratch/$name-$try"
}

# Packs NAME twice, in two build trees, into $scratch/NAME: a package must not
# depend on where or when it was built.
pack() {
  local name=$1 preset=$2
  pack_once "$name" "$preset" 1
  pack_once "$name" "$preset" 2
  local first second
  for first in "$scratch/$name-1"/*.*; do
    second="$scratch/$name-2/$(basename "$first")"
    [ -f "$second" ] || fail "the second build of $name made no $(basename "$first")"
    cmp "$first" "$second" >&2 || fail "two builds of $(basename "$first") differ"
  done
  mv "$scratch/$name-1" "$scratch/$name"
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
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/xox/
-rw-r--r-- root/root ./usr/share/doc/xox/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/xox/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/xox
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/xox.1.gz
LIST
) "$scratch/deb-files"
# Errors and warnings fail; the one info tag that cannot apply is overridden
# in the package, with its reason.
lintian --pedantic --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 || {
  cat "$scratch/lintian" >&2
  fail "lintian rejects $(basename "$deb")"
}
for field in Package Version Architecture Maintainer Section Priority Depends Description; do
  [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "$(basename "$deb") has no $field field"
done
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6; do
  [[ ", $depends" == *", $library "* ]] || fail "$(basename "$deb") does not depend on $library: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
same "copyright of the installed xox" packaging/debian/copyright "$root/usr/share/doc/xox/copyright"
version=$(dpkg-deb --field "$deb" Version)
zcat "$root/usr/share/doc/xox/changelog.gz" >"$scratch/changelog"
changelog_version=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's latest entry is $changelog_version, the package $version"
zcat "$root/usr/share/man/man1/xox.1.gz" | grep -q "^\.TH XOX 1 .* \"xox $version\" " ||
  fail "the manual page's footer does not name xox $version"
# Full RELRO, which lintian only mentions.
readelf -d "$root/usr/bin/xox" | grep -q 'FLAGS.*\bNOW\b' || fail "xox is not linked with -z now"
readelf -lW "$root/usr/bin/xox" | grep -q GNU_RELRO || fail "xox is not linked with -z relro"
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
same "files of $top.zip" <(printf '%s\n' "$top/LICENSE.txt" "$top/README.txt" "$top/xox.exe") <(sort "$scratch/zip-files")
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
for text in README.txt LICENSE.txt; do
  if grep -qv $'\r$' "$unpacked/$text"; then
    fail "$text has a line that does not end in CR LF"
  fi
done
same "LICENSE.txt, without its 13s" LICENSE <(tr -d '\r' <"$unpacked/LICENSE.txt")
grep -q "$top" "$unpacked/README.txt" || fail "README.txt does not name the folder $top"

echo "package: $(basename "$deb") and $top.zip hold their files and build the same twice;" \
  "lintian accepts the .deb; the installed xox translates"
