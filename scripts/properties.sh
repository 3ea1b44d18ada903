#!/usr/bin/env bash
# Runs the command layer's property tests (RapidCheck) for many more cases
# than the test command does. Every run prints its seed; pass one to replay
# that run exactly. A failure prints the shrunk schedule.
#   scripts/properties.sh [cases] [seed]
set -euo pipefail
cases=${1:-500}
seed=${2:-}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${PADSCOPE_BUILD_DIR:-$top/build}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target tst_commandproperties
params="max_success=$cases"
[ -n "$seed" ] && params="$params seed=$seed"
RC_PARAMS="$params" QT_QPA_PLATFORM=offscreen "$build/tests/protocol/tst_commandproperties"
