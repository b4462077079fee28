#!/usr/bin/env bash
# Fails, naming each file and line, when a tracked file of the repository (the
# one this script is in, or the one named) holds a merge-conflict marker: seven
# <, = or > characters that open a line and are followed by a space or the
# line's end. A longer underline of = signs in a text file does not count.
set -euo pipefail
repository=${1:-"$(dirname "$0")/.."}
status=0
git -C "$repository" grep -n -I -E '^(<{7}|={7}|>{7})( |$)' || status=$?
case $status in
  0)
    echo "conflict markers: a merge left the lines above unresolved" >&2
    exit 1
    ;;
  1) ;;  # no line matched
  *)
    echo "conflict markers: cannot list the tracked files of $repository" >&2
    exit 2
    ;;
esac
