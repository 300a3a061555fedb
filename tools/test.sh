#!/usr/bin/env bash
# Builds everything and runs every test: the Release build (plug-in, tests, benchmarks), the
# concurrency tests under ThreadSanitizer, and a build of the JUCE-free layers under
# AddressSanitizer and UndefinedBehaviorSanitizer.
# Warnings are errors. Usage: tools/test.sh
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
