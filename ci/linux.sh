#!/usr/bin/env bash
# The Linux program: build, unit tests and end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."
# First, as it takes no time: a tree with an unresolved merge is not tested.
bash ci/conflict_markers.sh
cmake --preset release -DBUILD_TESTING=ON
cmake --build build/release -j "$(nproc)"
ctest --preset release -j "$(nproc)"
