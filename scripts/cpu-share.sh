#!/usr/bin/env bash
# CPU share of one core taken by the demo (whole process: GUI, USB read
# thread, processor worker). Runs bench_democpu under its own Xvfb.
#   scripts/cpu-share.sh [build-dir] [seconds] [tab]   (defaults: build, 60, touch)
# tab touch: the touch tab shown, the simulated kit streaming the touch job at
# 1 kHz. tab gestures: the gestures tab and the gesture window shown, the
# jobs at the kit's default rates while the demo fingers perform gestures.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${PADSCOPE_BUILD_DIR:-$top/build}}
seconds=${2:-60}
tab=${3:-touch}
case $tab in
  touch) what="touch tab, touch job at 1 kHz" ;;
  gestures) what="gestures tab, default job rates" ;;
  *) echo "tab is touch or gestures" >&2; exit 2 ;;
esac
warmup=3
program=$build/bench/bench_democpu

if [[ ! -x $program ]]; then
  cmake --build "$build" --target bench_democpu
fi
command -v Xvfb >/dev/null || { echo "Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
demo=
cleanup() {
  [[ -n $demo ]] && kill "$demo" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
sleep 1

DISPLAY=$display "$program" 0 "$tab" > /tmp/cpu-share.$$.log 2>&1 &
demo=$!

# utime + stime of the process (fields 14 and 15 of /proc/<pid>/stat; the
# command name in field 2 may hold blanks, so count after its closing paren).
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$demo/stat") || return 1
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}

sleep "$warmup"
if ! kill -0 "$demo" 2>/dev/null || ! grep -q streaming /tmp/cpu-share.$$.log; then
  echo "the demo did not start streaming:" >&2
  cat /tmp/cpu-share.$$.log >&2
  exit 1
fi
start_ticks=$(cpu_ticks)
start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_ns=$(date +%s%N)
rm -f /tmp/cpu-share.$$.log

hz=$(getconf CLK_TCK)
awk -v t="$((end_ticks - start_ticks))" -v hz="$hz" -v ns="$((end_ns - start_ns))" -v what="$what" 'BEGIN {
  wall = ns / 1e9; cpu = t / hz;
  printf "padscope demo, %s: %.2f s CPU in %.2f s wall = %.1f %% of one core\n", what, cpu, wall, 100 * cpu / wall
}'
