#!/bin/sh
# Starts or stops the Wine session that the Windows tests run in, for the
# prefix named by WINEPREFIX: wine_session.sh start|stop LOADER, the loader
# the tests run the program with (wine64, or the wrapper of the 32-bit one).
# The wineserver is kept running between the tests with nothing of theirs
# attached; the first start also makes the prefix, which takes a while.
set -eu
action=$1
loader=$2
server=$(dirname "$loader")/wineserver64
[ -x "$server" ] || server=$(dirname "$loader")/wineserver

case $action in
  start)
    log="$WINEPREFIX.log"
    "$server" -p </dev/null >/dev/null 2>&1 || true  # already running is fine
    if ! "$loader" wineboot --init </dev/null >"$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
    ;;
  stop)
    "$server" -k </dev/null >/dev/null 2>&1 || true  # nothing left to stop is fine
    ;;
  *)
    echo "usage: $0 start|stop LOADER" >&2
    exit 2
    ;;
esac
