#!/usr/bin/env bash
# Installs what training the Voice network needs (Debian packages only): PyTorch and numpy/scipy
# for the network and the features, soundfile for the test waveforms, and the speech synthesisers,
# voices and recordings that the dry material comes from. Separate from tools/setup.sh: CI does
# not train and must not install PyTorch. Idempotent.
set -euo pipefail

packages=(
  python3-torch python3-numpy python3-scipy python3-soundfile
  espeak-ng flite festival
  festvox-kallpc16k festvox-kdlpc16k festvox-us-slt-hts festvox-italp16k festvox-itapc16k
  festvox-suopuhe-lj festvox-suopuhe-mv festvox-ca-ona-hts festvox-czech-dita
  pocketsphinx-testdata
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "training setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
