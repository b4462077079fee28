#!/usr/bin/env bash
# Run by hand, not by ./test: the end-to-end tests that send a key or a signal,
# run over and over while a CPU hog keeps every core busy, to show that they
# wait for the state they mean and not for a time. Prints how many runs of
# each passed and failed, and keeps the output of each failed run.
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

declare -A passed failed
order=()
# record NAME COMMAND...: runs the command once and counts the outcome.
record() {
  local name=$1
  shift
  [[ -v passed[$name] ]] || { passed[$name]=0; failed[$name]=0; order+=("$name"); }
  local log="$logs/$(tr -c 'A-Za-z0-9_.-' _ <<<"$name")"
  if "$@" >"$log.last" 2>&1; then
    passed[$name]=$((passed[$name] + 1))
  else
    failed[$name]=$((failed[$name] + 1))
    mv "$log.last" "$log.failed-${failed[$name]}"
    echo "failed: $name (run $((passed[$name] + failed[$name])))" >&2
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
  for run in $(seq "$linux_runs"); do
    for test in "${linux_tests[@]}"; do
      record "linux $test" env -C tests/e2e XOX="$xox" python3 -m unittest "$test"
    done
  done
fi

if ((windows_runs > 0)); then
  for preset in windows-i686 windows-x86_64; do
    [[ -d build/$preset ]] || { echo "build/$preset is not built: left out" >&2; continue; }
    for run in $(seq "$windows_runs"); do
      # ctest starts the Wine session the test needs, and stops it after.
      record "$preset test_interruption" \
        ctest --preset "$preset" --output-on-failure -R '^windows\.e2e\.test_interruption$'
    done
  done
fi

echo "under $(nproc) CPU hogs, one per core:"
for name in "${order[@]}"; do
  printf '  %-52s %3d passed %3d failed\n' "$name" "${passed[$name]}" "${failed[$name]}"
done
echo "output of the failed runs: $logs"
total_failed=0
for name in "${order[@]}"; do total_failed=$((total_failed + failed[$name])); done
((total_failed == 0))
