#!/usr/bin/env bash
# Run by hand, not by ./test: the end-to-end tests that send a key or a signal,
# run over and over while a CPU hog keeps every core busy, to show that they
# wait for the state they mean and not for a time. Prints how many runs of
# each passed and failed, and keeps the output of each failed run. Each run
# has a time limit, as under ctest: a run that outlives it is killed and
# counted as failed, and named as timed out.
#
#   tests/under_load.sh [LINUX_RUNS [WINDOWS_RUNS]]     (defaults: 50 and 10)
#
# The Linux tests run on build/release/xox, and the Windows interruption tests
# on each Windows build that is there (build/windows-i686 needs the 32-bit Wine
# of ci/wine32.sh); build them first. A count of 0 leaves those tests out.
set -uo pipefail
cd "$(dirname "$0")/.."
linux_runs=${1:-50}
windows_runs=${2:-10}
logs=$(mktemp -d -t xox-under-load.XXXXXX)

hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null; done
  wait "${hogs[@]}" 2>/dev/null
}
trap stop_hogs EXIT
for _ in $(seq "$(nproc)"); do
  yes >/dev/null &
  hogs+=("$!")
done

# Seconds a run may take: ctest's limit for one end-to-end test file, and for
# a Windows test with the Wine session started and stopped around it.
linux_limit=300
windows_limit=900
# Seconds between the polite end of a run over its limit and its kill.
grace=10

declare -A passed failed timed_out
order=()
# record NAME LIMIT COMMAND...: runs the command once, for at most LIMIT
# seconds, and counts the outcome.
record() {
  local name=$1 limit=$2
  shift 2
  [[ -v passed[$name] ]] || { passed[$name]=0; failed[$name]=0; timed_out[$name]=0; order+=("$name"); }
  local log="$logs/$(tr -c 'A-Za-z0-9_.-' _ <<<"$name")"
  local status=0 began=$SECONDS
  # Nothing to read from here: a run that reads the terminal would stop, as
  # timeout runs it outside the terminal's foreground.
  timeout --kill-after="$grace" "$limit" "$@" </dev/null >"$log.last" 2>&1 || status=$?
  if ((status == 0)); then
    passed[$name]=$((passed[$name] + 1))
  else
    failed[$name]=$((failed[$name] + 1))
    local run=$((passed[$name] + failed[$name]))
    # timeout's own statuses: the run outlived its limit and was ended (124),
    # or had to be killed as well (137, as for a run killed by anything else).
    if ((status == 124 || (status == 137 && SECONDS - began >= limit))); then
      timed_out[$name]=$((timed_out[$name] + 1))
      echo "timed out after ${limit} s: $name (run $run)" >>"$log.last"
      echo "failed: $name (run $run): timed out after ${limit} s" >&2
    else
      echo "failed: $name (run $run)" >&2
    fi
    mv "$log.last" "$log.failed-${failed[$name]}"
  fi
  rm -f "$log.last"
}

# The tests that send a key at a terminal, or a signal, after input or while
# a write waits.
linux_tests=(
  test_console
  test_short_of_memory
  test_termination.Signals
  test_hostile_conditions.InheritedIgnoredSignals
  test_hostile_conditions.StalledReader
  test_hostile_conditions.HugeLine
)
if ((linux_runs > 0)); then
  [[ -x build/release/xox ]] || { echo "build/release/xox is not built" >&2; exit 1; }
  xox=$PWD/build/release/xox
  # The texts and sizes the tests take from the program's own definitions.
  facts=$logs/xox_facts.json
  build/release/tests/xox_facts >"$facts" || { echo "xox_facts failed" >&2; exit 1; }
  for run in $(seq "$linux_runs"); do
    for test in "${linux_tests[@]}"; do
      record "linux $test" "$linux_limit" \
        env -C tests/e2e XOX="$xox" XOX_FACTS="$facts" python3 -m unittest "$test"
    done
  done
fi

if ((windows_runs > 0)); then
  for preset in windows-i686 windows-x86_64; do
    [[ -d build/$preset ]] || { echo "build/$preset is not built: left out" >&2; continue; }
    for run in $(seq "$windows_runs"); do
      # ctest starts the Wine session the test needs, and stops it after.
      record "$preset test_interruption" "$windows_limit" \
        ctest --preset "$preset" --output-on-failure -R '^windows\.e2e\.test_interruption$'
    done
  done
fi

echo "under $(nproc) CPU hogs, one per core:"
for name in "${order[@]}"; do
  printf '  %-52s %3d passed %3d failed' "$name" "${passed[$name]}" "${failed[$name]}"
  ((timed_out[$name] == 0)) || printf ' (%d timed out)' "${timed_out[$name]}"
  printf '\n'
done
echo "output of the failed runs: $logs"
total_failed=0
for name in "${order[@]}"; do total_failed=$((total_failed + failed[$name])); done
((total_failed == 0))
