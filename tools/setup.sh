#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Reclarus 3 needs.
# Idempotent: when everything is present it prints nothing and returns at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev libopenblas-dev
  # The model-file writer (tools/rnawriter.py) and the test fixtures it generates; the main job's
  # speech sample (tools/speech_sample.py).
  python3-numpy
  # The main job's dry speech (a speech synthesiser) and its resampling to 48 kHz.
  espeak-ng sox
  # What Debian's JUCE compiles against (the minimal set for a VST3 plug-in with an editor).
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libfreetype-dev
  libasound2-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  # The user interface's fonts, compiled into the module at build time.
  fonts-font-awesome fonts-roboto-unhinted
  # A display for the tests that open real windows: Xvfb, a small window manager (evilwm, started
  # with the "fixed" font of xfonts-base) and a font for JUCE's text (tests/ui/xvfb.sh).
  xvfb xauth x11-utils fontconfig-config fonts-dejavu-core evilwm xfonts-base
  # The locale sources from which the UI tests make a German numeric locale (localedef).
  locales
  # The editor's window test and screenshot tool: X11 headers, and XTEST for synthetic clicks.
  libx11-dev libxtst6
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# JUCE's module sources come from Debian's juce-modules-source packages. Installed through apt they
# pull in GTK, WebKit and curl (hundreds of packages) that this plug-in never uses, so the two
# packages are unpacked without their dependency list; the libraries JUCE needs are listed above.
if [ ! -f /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5/JUCEConfig.cmake ] || [ ! -d /usr/share/juce/modules ]; then
  echo "setup: unpacking Debian's JUCE 7.0.5 module sources"
  tmp=$(mktemp -d)
  chmod 777 "$tmp"   # apt-get download fetches as the _apt user
  trap 'rm -rf "$tmp"' EXIT
  [ -n "$(find /var/lib/apt/lists -name '*Packages*' -print -quit 2>/dev/null)" ] || apt-get update -qq
  (cd "$tmp" && apt-get download -qq juce-modules-source juce-modules-source-data >/dev/null)
  for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" /; done
fi
