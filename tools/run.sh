#!/usr/bin/env bash
# The main job: builds Reclarus 3 in Release, installs the Voice network where the plug-in looks for
# it, renders a reverberant speech sample through the built VST3 plug-in in "Other" and in "Voice"
# mode, and runs the benchmarks briefly.
# Usage: tools/run.sh (as root: the network goes to /opt/Quen Digital/AIModels)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

echo "== Installing the Voice network"
cmake --install build --component model

echo "== Rendering a reverberant speech sample through the plug-in"
bundle=build/plugin/Reclarus3_artefacts/Release/VST3/Reclarus3.vst3
render=build/tools/reclarus-render
out=build/speech-sample
mkdir -p "$out"

# Dry speech from the speech synthesiser at 48 kHz, then the same speech in a synthetic room
# (exponentially decaying noise, RT60 0.8 s, fixed seed); dry.wav is the direct path alone, aligned
# with reverberant.wav sample for sample.
espeak-ng -v en-us -s 150 -w "$out/speech-synth.wav" \
  "Reverberation smears every word into the next one. A dry voice sounds close and clear, even in a large hall."
sox "$out/speech-synth.wav" -r 48000 "$out/speech.wav"
/usr/bin/python3 tools/speech_sample.py reverberate "$out/speech.wav" "$out/dry.wav" "$out/reverberant.wav" --rt60 0.8 --seed 1

"$render" "$bundle" "$out/reverberant.wav" "$out/processed-other.wav" "Processing mode=Other" "Reverb time=0.8"
"$render" "$bundle" "$out/reverberant.wav" "$out/processed-voice.wav" "Processing mode=Voice"

/usr/bin/python3 tools/speech_sample.py compare "$out/dry.wav" \
  "$out/reverberant.wav" "$out/processed-other.wav" "$out/processed-voice.wav"
echo "dry:                   $root/$out/dry.wav"
echo "reverberant:           $root/$out/reverberant.wav"
echo "processed, Other mode: $root/$out/processed-other.wav"
echo "processed, Voice mode: $root/$out/processed-voice.wav"

echo "== Benchmarks"
for bench in build/bench/bench_*; do
  echo "== $bench"
  "$bench" --benchmark_min_time=0.1
done
