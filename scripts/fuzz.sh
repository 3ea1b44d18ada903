#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz/ and runs each for the given number of seconds, starting from
# the seed corpus in tests/fuzz/corpus/<target>/ (copied; the seeds stay as
# they are). Exits non-zero when a target finds a crash; the reproducer is
# left in build-fuzz/findings/.
#   scripts/fuzz.sh [seconds] [target ...]
set -euo pipefail
seconds=${1:-30}
shift || true
top=$(cd "$(dirname "$0")/.." && pwd)
build=${PADSCOPE_FUZZ_BUILD_DIR:-$top/build-fuzz}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPADSCOPE_FUZZ=ON -DPADSCOPE_SANITIZE=address,undefined >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  for dir in "$top"/tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$build" -j2 --target "${targets[@]}"

mkdir -p "$build/findings"
# Each target runs on one core; as many run at once as there are cores, so
# the whole set takes its time in seconds times targets divided by cores.
run_target() {
  local target=$1 work="$build/corpus/$1"
  mkdir -p "$work"
  cp -n "$top/tests/fuzz/corpus/$target/"* "$work/" 2>/dev/null || true
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/$target" \
    -max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$target-" -print_final_stats=1 "$work" 2>"$build/$target.log"
}
report() {
  local target=$1 rc=$2
  echo "== $target: ${seconds}s"
  if [ "$rc" -ne 0 ]; then
    status=1
    tail -n 40 "$build/$target.log"
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb|^Done" "$build/$target.log" | sed 's/^/   /'
  fi
}
status=0
parallel=${PADSCOPE_FUZZ_JOBS:-$(nproc)}
running=()
for target in "${targets[@]}"; do
  run_target "$target" & running+=("$!:$target")
  if ((${#running[@]} >= parallel)); then
    entry=${running[0]}; running=("${running[@]:1}")
    rc=0; wait "${entry%%:*}" || rc=$?
    report "${entry#*:}" "$rc"
  fi
done
for entry in "${running[@]}"; do
  rc=0; wait "${entry%%:*}" || rc=$?
  report "${entry#*:}" "$rc"
done
exit $status
