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
status=0
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  cp -n "$top/tests/fuzz/corpus/$target/"* "$work/" 2>/dev/null || true
  echo "== $target: ${seconds}s"
  if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/$target" \
      -max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$build/findings/$target-" -print_final_stats=1 "$work" 2>"$build/$target.log"; then
    status=1
    tail -n 40 "$build/$target.log"
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb|^Done" "$build/$target.log" | sed 's/^/   /'
  fi
done
exit $status
