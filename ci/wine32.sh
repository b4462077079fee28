#!/usr/bin/env bash
# Sets up a 32-bit Wine in build/wine32, so that the tests run xox.exe itself:
# this machine runs no 32-bit code natively, but Debian's wine32 for i386 runs
# under the x86 user-mode emulator qemu-i386. Nothing on the system changes:
# the packages are fetched with a private apt configuration (its own state,
# cache and sources, taken from the machine's Debian sources) and unpacked into
# build/wine32/root. The fetch and the unpacking are kept for later runs;
# prints the 32-bit loader's path, the wrapper that runs it under the emulator.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD/build/wine32
root=$top/root
loader=$root/usr/lib/wine/wine

fail() {
  echo "wine32: $*" >&2
  exit 1
}

# Fails with the last lines of apt's log $1 and the message $2.
fail_with_log() {
  tail -n 5 "$1" >&2
  fail "$2 (apt's whole output: ${1#"$PWD/"})"
}

# Runs apt-get under the private configuration for one architecture.
private_apt() {
  local arch=$1
  shift
  APT_CONFIG="$top/apt-$arch/apt.conf" apt-get -q "$@"
}

# A private apt for architecture $1 whose sources are $2 (deb822 text).
make_private_apt() {
  local arch=$1 sources=$2 dir=$top/apt-$1
  mkdir -p "$dir/state/lists/partial" "$dir/cache/archives/partial" "$dir/sources" "$dir/preferences"
  : >"$dir/state/status"  # nothing counts as installed: every dependency is fetched
  printf '%s\n' "$sources" >"$dir/sources/debian.sources"
  cat >"$dir/apt.conf" <<CONF
Dir::State "$dir/state";
Dir::State::status "$dir/state/status";
Dir::Cache "$dir/cache";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$dir/sources";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$dir/preferences";
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
APT::Install-Recommends "false";
APT::Sandbox::User "$(id -un)";
CONF
  private_apt "$arch" update >"$dir/update.log" 2>&1 ||
    fail_with_log "$dir/update.log" "cannot read the package lists of this machine's Debian sources for $arch"
}

# Fetches wine32 with its dependencies and the emulator, and unpacks them into
# a fresh tree.
fetch_and_unpack() {
  [ -r /etc/os-release ] || fail "no /etc/os-release: cannot tell which Debian release to fetch from"
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || fail "/etc/os-release names no release codename"

  local release backports
  release=$(python3 ci/debian_sources.py "$codename") ||
    fail "this machine's apt sources have no Debian archive for $codename"
  # Backports' emulator starts a process in about 2 s; stable's takes a minute.
  backports=$(python3 ci/debian_sources.py "$codename" backports) ||
    fail "this machine's apt sources have no Debian archive for $codename, so no backports"
  make_private_apt i386 "$release"
  make_private_apt amd64 "$backports"

  private_apt i386 clean
  private_apt i386 --download-only --yes install wine32 >"$top/fetch.log" 2>&1 ||
    fail_with_log "$top/fetch.log" "cannot fetch the i386 packages of wine32 from the $codename suites"
  rm -rf "$top/emulator" && mkdir -p "$top/emulator"
  (cd "$top/emulator" && private_apt amd64 download qemu-user) >>"$top/fetch.log" 2>&1 ||
    fail_with_log "$top/fetch.log" "cannot fetch qemu-user from $codename-backports"

  rm -rf "$root" "$root.new"
  mkdir -p "$root.new"
  for deb in "$top/apt-i386/cache/archives/"*.deb; do
    dpkg-deb -x "$deb" "$root.new"
  done
  # The emulator alone, not the package's forty others.
  dpkg-deb --fsys-tarfile "$top/emulator/"qemu-user_*.deb | tar -x -C "$root.new" ./usr/bin/qemu-i386
  # One library folder, as on an installed Debian: the i386 loader searches
  # /usr/lib/i386-linux-gnu, where a library that the packages put under /lib
  # would not be found (FreeType's zlib, whose absence makes Wine print a
  # notice about missing fonts).
  cp -a "$root.new/lib/." "$root.new/usr/lib/"
  rm -rf "$root.new/lib"
  ln -s usr/lib "$root.new/lib"
  # What libwine's installation does: mark the mingw-w64 zlib as a Wine builtin.
  local zlib=$root.new/usr/i686-w64-mingw32/lib/zlib1.dll
  {
    head -c 64 "$zlib"
    printf 'Wine builtin DLL'
    head -c 16 /dev/zero
    tail -c +97 "$zlib"
  } >"$root.new/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
  mv "$root.new" "$root"
}

# The pieces that point at the system's 64-bit Wine and at the tree's own
# place, redone on every run so that they follow an upgrade or a moved tree.
link_loaders() {
  local system_wine64=""
  for candidate in /usr/lib/wine/wine64 /usr/lib64/wine/wine64 "$(command -v wine64 || true)"; do
    [ -x "$candidate" ] && system_wine64=$candidate && break
  done
  [ -n "$system_wine64" ] || fail "no wine64 on this machine: install it (ci/packages/windows.txt)"
  # Each loader finds the other beside itself, and the 64-bit one its
  # libraries relative to itself.
  cp "$(readlink -f "$system_wine64")" "$root/usr/lib/wine/wine64"
  mkdir -p "$root/usr/lib/x86_64-linux-gnu"
  ln -sfn /usr/lib/x86_64-linux-gnu/wine "$root/usr/lib/x86_64-linux-gnu/wine"
  [ -e "$root/usr/lib/wine/wine-i386" ] || mv "$loader" "$root/usr/lib/wine/wine-i386"
  cat >"$loader" <<WRAPPER
#!/bin/sh
# The i386 Wine loader under the x86 user-mode emulator, with this tree as its
# system root; it sees this wrapper as its own name, to find wine64 beside it.
exec "$root/usr/bin/qemu-i386" -L "$root" -0 "$loader" "$root/usr/lib/wine/wine-i386" "\$@"
WRAPPER
  chmod +x "$loader"
}

# The set-up is redone when this script or its helper changes.
version=$(cat ci/wine32.sh ci/debian_sources.py | sha256sum | cut -d ' ' -f 1)
if [ "$(cat "$top/ready" 2>/dev/null)" != "$version" ]; then
  rm -f "$top/ready"
  echo "wine32: fetching and unpacking wine32 and qemu-i386 into ${top#"$PWD/"}" >&2
  fetch_and_unpack
  echo "$version" >"$top/ready"
fi
link_loaders
"$loader" --version >/dev/null 2>&1 || fail "the 32-bit Wine in ${root#"$PWD/"} does not start"
echo "$loader"
