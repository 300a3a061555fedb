#!/usr/bin/env bash
# A virtual X display with a small window manager, for the tests that open real windows.
#   xvfb.sh start <state folder>   starts Xvfb on the first free display from :50 and evilwm on it; writes
#                                  the display (":N") to <state folder>/display
#   xvfb.sh stop <state folder>    stops both (by the process ids it wrote)
# JUCE 7.0.5 needs a window manager under Xvfb (without one, window creation fails with BadAtom);
# evilwm needs a font it can load, hence "-fn fixed" (xfonts-base).
set -euo pipefail
command=${1:?start or stop}
state=${2:?state folder}

stop() {
    for name in evilwm xvfb; do
        if [ -f "$state/$name.pid" ]; then
            kill "$(cat "$state/$name.pid")" 2>/dev/null || true
            rm -f "$state/$name.pid"
        fi
    done
    rm -f "$state/display"
}

case "$command" in
start)
    mkdir -p "$state"
    stop
    # Never display 0: JUCE falls back to ":0.0" when DISPLAY is unset, so every offscreen test
    # process running beside the window tests would connect to a server there, and lose its
    # connection when this script stops it. The first free number from 50 on is taken.
    number=
    for candidate in $(seq 50 99); do
        [ -e "/tmp/.X$candidate-lock" ] || [ -e "/tmp/.X11-unix/X$candidate" ] && continue
        rm -f "$state/displayfd"
        Xvfb ":$candidate" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/displayfd" \
            >"$state/xvfb.log" 2>&1 &
        echo $! >"$state/xvfb.pid"
        for _ in $(seq 100); do
            [ -s "$state/displayfd" ] && break
            kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || break
            sleep 0.05
        done
        number=$(tr -d '[:space:]' <"$state/displayfd" 2>/dev/null || true)
        [ -n "$number" ] && break   # else another server took the number first: try the next one
    done
    [ -n "$number" ] || { echo "Xvfb did not start" >&2; cat "$state/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$number"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.05
    done
    evilwm -fn fixed >"$state/evilwm.log" 2>&1 &
    echo $! >"$state/evilwm.pid"
    # Ready once it has announced itself on the root window: JUCE looks up the window manager's
    # atoms when it creates a window, and fails with BadAtom while they do not exist yet.
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        kill -0 "$(cat "$state/evilwm.pid")" 2>/dev/null || break
        sleep 0.05
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" \
        || { echo "evilwm did not start" >&2; cat "$state/evilwm.log" >&2; exit 1; }
    echo "$DISPLAY" >"$state/display"
    echo "display $DISPLAY"
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop <state folder>" >&2
    exit 2
    ;;
esac
