#!/usr/bin/env bash
# A virtual X display with a small window manager, for the tests that open real windows.
#   xvfb.sh start <state folder>   starts Xvfb on the first free display from :90 and evilwm on it; writes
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
    # Displays from :90 up, never :0: JUCE connects to :0 when DISPLAY is unset, so the offscreen
    # tests running beside this display would otherwise use it and die when it stops.
    number=
    for candidate in $(seq 90 190); do
        [ -e "/tmp/.X$candidate-lock" ] || [ -e "/tmp/.X11-unix/X$candidate" ] && continue
        Xvfb ":$candidate" -screen 0 1280x1024x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
        echo $! >"$state/xvfb.pid"
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$candidate" ] && break
            kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || break
            sleep 0.05
        done
        if [ -e "/tmp/.X11-unix/X$candidate" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
            number=$candidate
            break
        fi
    done
    [ -n "$number" ] || { echo "Xvfb did not start" >&2; cat "$state/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$number"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.05
    done
    evilwm -fn fixed >"$state/evilwm.log" 2>&1 &
    echo $! >"$state/evilwm.pid"
    sleep 0.3
    kill -0 "$(cat "$state/evilwm.pid")" 2>/dev/null || { echo "evilwm did not start" >&2; cat "$state/evilwm.log" >&2; exit 1; }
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
