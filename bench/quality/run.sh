#!/usr/bin/env bash
# The objective quality evaluation in one command: installs the speech synthesisers when they are
# missing (Debian's espeak-ng, festival and its HTS voice), builds the engine's WAV renderer in
# Release, and prints the table of scores (bench/quality/evaluate.py).
# Usage: bash bench/quality/run.sh [--work DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

packages=(espeak-ng festival festvox-us-slt-hts python3-numpy python3-scipy)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "quality: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

export CCACHE_BASEDIR="$root" CCACHE_SLOPPINESS=time_macros
cmake -S . -B build-quality -G Ninja -DCMAKE_BUILD_TYPE=Release -DRECLARUS_WITH_JUCE=OFF -DRECLARUS_TESTS=OFF >/dev/null
cmake --build build-quality --target dereverb_render >/dev/null
/usr/bin/python3 bench/quality/evaluate.py --render build-quality/bench/dereverb_render "$@"
