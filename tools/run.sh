#!/usr/bin/env bash
# The main job: builds Reclarus 3 in Release and runs its benchmarks.
# Usage: tools/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

for bench in build/bench/bench_*; do
  echo "== $bench"
  "$bench" --benchmark_min_time=0.2
done
