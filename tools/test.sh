#!/usr/bin/env bash
# Builds everything and runs every test: the Release build (plug-in, tests, benchmarks), the
# concurrency tests under ThreadSanitizer, a build of the JUCE-free layers under AddressSanitizer
# and UndefinedBehaviorSanitizer, an AddressSanitizer build of the plug-in module (fuzzed through
# its state entry, and loaded by the editor window test), and brief libFuzzer runs on the state
# chunk reader and the preset text reader (clang; the latter with a clang build of juce_core
# alone). Warnings are errors.
# Usage: tools/test.sh
# FUZZ_SECONDS (default 30) sets how long each fuzzer runs.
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
cmake --build build-tsan -j "$jobs" --target framework_concurrency_tests dereverb_concurrency_tests ui_core_tests
echo "== ThreadSanitizer tests"
for suite in framework_concurrency_tests dereverb_concurrency_tests ui_core_tests; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "build-tsan/tests/$suite" --gtest_brief=1
done

echo "== Sanitizer build"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DRECLARUS_WERROR=ON -DRECLARUS_SANITIZE=ON -DRECLARUS_WITH_JUCE=OFF -DRECLARUS_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
echo "== Sanitizer tests"
ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize -j "$jobs" --output-on-failure

echo "== AddressSanitizer build of the plug-in module and the host-state fuzzer"
# The module itself (JUCE's VST3 client included) and JUCE's hosting, instrumented with g++. One
# build serves the host-state fuzzer and the editor window test.
cmake -S . -B build-asan-module -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DRECLARUS_WERROR=ON -DRECLARUS_SANITIZE=ON -DRECLARUS_TESTS=OFF -DRECLARUS_BENCHMARKS=OFF >/dev/null
cmake --build build-asan-module -j "$jobs" --target fuzz_host_state Reclarus3_VST3
asan_bundle="$root/build-asan-module/plugin/Reclarus3_artefacts/RelWithDebInfo/VST3/Reclarus3.vst3"
echo "== Fuzzing the module's state entry (IComponent::setState)"
UBSAN_OPTIONS=print_stacktrace=1 build-asan-module/tools/fuzz_host_state "$asan_bundle" tools/fuzz/host_state_seeds \
  --seconds "${FUZZ_SECONDS:-30}" --artifacts build-asan-module

echo "== AddressSanitizer editor window test"
# The instrumented module loaded by the Release build's editor window test with the sanitizer's
# run-time library preloaded: the editor opened, resized, closed and reopened, the instance deleted
# after its open editor and the module unloaded with the About window open.
display_state=$(mktemp -d)
bash tests/ui/xvfb.sh start "$display_state" >/dev/null
# Leaks are not checked: the X and font libraries keep their caches until exit.
if ! RECLARUS_DISPLAY_FILE="$display_state/display" LD_PRELOAD="$(gcc -print-file-name=libasan.so)" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    RECLARUS_EDITOR_TEST_BUNDLE="$asan_bundle" \
    build/tests/host_editor_tests --gtest_brief=1; then
  bash tests/ui/xvfb.sh stop "$display_state"
  exit 1
fi
bash tests/ui/xvfb.sh stop "$display_state"
rm -rf "$display_state"

echo "== Fuzzing the state chunk reader, the preset text reader and the model-file loader"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DRECLARUS_WERROR=ON -DRECLARUS_WITH_JUCE=OFF -DRECLARUS_TESTS=OFF -DRECLARUS_BENCHMARKS=OFF -DRECLARUS_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_state_chunk fuzz_preset_text fuzz_model_file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# fuzz <target> <seed folder> [libFuzzer options...]: runs one fuzzer for FUZZ_SECONDS (default 30).
fuzz() {
  local target=$1 seeds=$2
  shift 2
  mkdir -p "$work/$target"
  if ! "build-fuzz/tools/fuzz/$target" -max_total_time="${FUZZ_SECONDS:-30}" -timeout=10 -artifact_prefix=build-fuzz/ \
      "$@" "$work/$target" "$seeds" >"$work/$target.log" 2>&1; then
    tail -40 "$work/$target.log"
    echo "fuzzing $target found a failure; the input is in build-fuzz/"
    exit 1
  fi
  echo "$target: $(grep -E "^Done" "$work/$target.log")"
}
fuzz fuzz_state_chunk tools/fuzz/state_chunk_seeds
fuzz fuzz_preset_text tools/fuzz/preset_text_seeds -dict=tools/fuzz/preset_text.dict

# The model-file loader starts from the fixture networks the neural tests use, valid and malformed.
/usr/bin/python3 tests/neural/make_fixtures.py "$work/model_seeds" >/dev/null
cp "$work/model_seeds/malformed/"* "$work/model_seeds/"
rm -r "$work/model_seeds/malformed"
find "$work/model_seeds" -type f -size +16384c -delete   # longer than the fuzzer's inputs
FUZZ_SECONDS=${MODEL_FUZZ_SECONDS:-60} fuzz fuzz_model_file "$work/model_seeds" -max_len=16384 -timeout=20
