#!/usr/bin/env bash
# The command round trip and the touch stream through the simulated kit's
# hidapi replacement and through the real backend on the hidraw node that
# umockdev emulates (the same kit behind both), one after the other.
#   scripts/node-bench.sh [build] [rounds] [stream ms]
set -euo pipefail
build=${1:-build}
rounds=${2:-500}
stream=${3:-3000}
"$build/bench/bench_nodelink_kitsim" "$rounds" "$stream"
umockdev-wrapper "$build/bench/bench_nodelink_hidraw" "$rounds" "$stream"
