#!/bin/sh
# Starts or stops the Wine session that the Windows tests run in, for the
# prefix named by WINEPREFIX: wine_session.sh start|stop LOADER, the loader
# the tests run the program with (wine64, or the wrapper of the 32-bit one).
# start leaves a persistent wineserver with nothing of the tests attached,
# running until stop, which ends it and every Wine process of the prefix; the
# first start also makes the prefix, which takes a while.
set -eu
action=$1
loader=$2
server=$(dirname "$loader")/wineserver64
[ -x "$server" ] || server=$(dirname "$loader")/wineserver

case $action in
  start)
    log="$WINEPREFIX.log"
    # A server that runs already is ended first, with its programs: one left
    # by a run that never reached stop, or one that a Wine program started,
    # which leaves soon after its last program. A running server cannot be
    # made persistent, and a second one refuses to start beside it.
    "$server" -k </dev/null >/dev/null 2>&1 || true  # nothing to end is fine
    # The server works in the prefix's folder: it fails to start without it.
    # wineboot fills the folder in.
    mkdir -p "$WINEPREFIX"
    if ! "$server" -p </dev/null >"$log" 2>&1; then
      cat "$log" >&2
      echo "$0: cannot start a persistent wineserver for $WINEPREFIX" >&2
      exit 1
    fi
    if ! "$loader" wineboot --init </dev/null >"$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
    ;;
  stop)
    # Every Wine process of the prefix ends with its server.
    "$server" -k </dev/null >/dev/null 2>&1 || true  # nothing left to stop is fine
    ;;
  *)
    echo "usage: $0 start|stop LOADER" >&2
    exit 2
    ;;
esac
