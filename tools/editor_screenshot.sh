#!/usr/bin/env bash
# Writes a screenshot of the plug-in's editor window to build/editor-screenshot.png (and one at
# 1100 x 560 to build/editor-screenshot-large.png), on a virtual display (Xvfb and evilwm, as the
# window tests use), with a scratch HOME so that the user's settings and presets are not touched.
# Usage: tools/editor_screenshot.sh [build folder]   (after the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bundle="$build/plugin/Reclarus3_artefacts/Release/VST3/Reclarus3.vst3"
tool="$build/tools/reclarus-editor-screenshot"
[ -x "$tool" ] && [ -d "$bundle" ] || { echo "build first: $tool and $bundle are needed" >&2; exit 1; }

state=$(mktemp -d)
trap 'bash "$root/tests/ui/xvfb.sh" stop "$state"; rm -rf "$state"' EXIT
bash "$root/tests/ui/xvfb.sh" start "$state" >/dev/null
mkdir -p "$state/home"
DISPLAY=$(cat "$state/display") HOME="$state/home" LC_ALL=C "$tool" "$bundle" "$build/editor-screenshot.png"
DISPLAY=$(cat "$state/display") HOME="$state/home" LC_ALL=C "$tool" "$bundle" "$build/editor-screenshot-large.png" 1100 560
# Both views of the display at the default size with audio running: the spectrum view with the
# emphasis bands (build/editor-spectrum-view.png), and the response view learning early reflections
# from the audio (build/editor-response-view.png).
DISPLAY=$(cat "$state/display") HOME="$state/home" LC_ALL=C "$tool" "$bundle" "$build/editor-spectrum-view.png" 736 400 \
  --audio "Processing mode=Other" "Enable emphasis filter=On" "Low mid gain=4" "High mid gain=-3"
DISPLAY=$(cat "$state/display") HOME="$state/home" LC_ALL=C "$tool" "$bundle" "$build/editor-response-view.png" 736 400 \
  --audio "ER mode=Estimate"
