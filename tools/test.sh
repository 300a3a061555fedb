#!/usr/bin/env bash
# Builds everything and runs every test: the Release build (plug-in, tests, benchmarks), the
# concurrency tests under ThreadSanitizer, a build of the JUCE-free layers under AddressSanitizer
# and UndefinedBehaviorSanitizer, and a brief libFuzzer run on the state chunk reader (clang).
# Warnings are errors. Usage: tools/test.sh
# FUZZ_SECONDS (default 30) sets how long the fuzzer runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
jobs=$(nproc)

echo "== Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRECLARUS_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
echo "== Release tests"
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== ThreadSanitizer build (concurrency tests only)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DRECLARUS_WERROR=ON -DRECLARUS_TSAN=ON -DRECLARUS_WITH_JUCE=OFF -DRECLARUS_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target framework_concurrency_tests
echo "== ThreadSanitizer tests"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/framework_concurrency_tests --gtest_brief=1

echo "== Sanitizer build"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DRECLARUS_WERROR=ON -DRECLARUS_SANITIZE=ON -DRECLARUS_WITH_JUCE=OFF -DRECLARUS_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
echo "== Sanitizer tests"
ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize -j "$jobs" --output-on-failure

echo "== Fuzzing the state chunk reader"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DRECLARUS_WERROR=ON -DRECLARUS_WITH_JUCE=OFF -DRECLARUS_TESTS=OFF -DRECLARUS_BENCHMARKS=OFF -DRECLARUS_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_state_chunk
corpus=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$corpus" "$log"' EXIT
if ! build-fuzz/tools/fuzz/fuzz_state_chunk -max_total_time="${FUZZ_SECONDS:-30}" -artifact_prefix=build-fuzz/ \
    "$corpus" tools/fuzz/state_chunk_seeds >"$log" 2>&1; then
  tail -40 "$log"
  echo "fuzzing found a failure; the input is in build-fuzz/"
  exit 1
fi
grep -E "^Done" "$log"
