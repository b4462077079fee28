#!/usr/bin/env bash
# Debian packages the build and the tests use, installed only when missing:
# the core list here, and one list per test step in ci/packages/.
set -euo pipefail
cd "$(dirname "$0")"
packages=(cmake g++ make python3 googletest libgtest-dev)
for list in packages/*.txt; do
  [ -f "$list" ] || continue
  while read -r package; do
    [ -n "$package" ] && [ "${package#\#}" = "$package" ] && packages+=("$package")
  done <"$list"
done
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
