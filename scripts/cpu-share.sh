#!/usr/bin/env bash
# CPU share of one core taken by the demo's threads, the utility's apart from
# the simulated kit's, from the threads' own CPU clocks (bench_democpu reads
# them itself). Runs bench_democpu under its own Xvfb.
#   scripts/cpu-share.sh [build-dir] [seconds] [tab] [runs]
#   (defaults: build, 60, touch, 1)
# tab touch: the touch tab shown, the simulated kit streaming the touch and
# self normalized jobs at 1 kHz each. tab gestures: the gestures tab and the
# gesture window shown, the jobs at the kit's default rates while the demo
# fingers perform gestures. With several runs, each run's table is printed
# and the last two lines are the medians.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${PADSCOPE_BUILD_DIR:-$top/build}}
seconds=${2:-60}
tab=${3:-touch}
runs=${4:-1}
case $tab in
  touch|gestures) ;;
  *) echo "tab is touch or gestures" >&2; exit 2 ;;
esac
program=$build/bench/bench_democpu

if [[ ! -x $program ]]; then
  cmake --build "$build" --target bench_democpu
fi
command -v Xvfb >/dev/null || { echo "Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
log=$(mktemp)
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT
sleep 1

utility=()
kit=()
for ((run = 1; run <= runs; ++run)); do
  # The demo's own debug lines go to its error output, not into the figures.
  if ! DISPLAY=$display "$program" "$seconds" "$tab" > "$log" 2>/dev/null; then
    echo "the demo did not run:" >&2
    cat "$log" >&2
    exit 1
  fi
  if ((runs > 1)); then
    echo "run $run:"
    sed '$d' "$log" | sed '$d'
  fi
  utility+=("$(sed -n 's/^utility threads: \(.*\) % of one core$/\1/p' "$log")")
  kit+=("$(sed -n 's/^kit threads: \(.*\) % of one core$/\1/p' "$log")")
  if ((runs == 1)); then
    cat "$log"
  fi
done

if ((runs > 1)); then
  median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  echo "medians of $runs runs of $seconds s:"
  printf 'utility threads: %.1f %% of one core\n' "$(median "${utility[@]}")"
  printf 'kit threads: %.1f %% of one core\n' "$(median "${kit[@]}")"
fi
