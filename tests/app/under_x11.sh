#!/usr/bin/env bash
# Runs a Qt Test program on a virtual X display of 1024 x 768 (Xvfb), as a person's desktop
# would show the window: with a window manager (openbox) or with none.
#   under_x11.sh openbox|none PROGRAM [ARGUMENTS...]
# The X server picks its own free display number (-displayfd), so several of these can start at
# the same moment without two of them sharing, or fighting over, one display.
set -euo pipefail
wm=$1
shift
case $wm in openbox|none) ;; *) echo "usage: under_x11.sh openbox|none PROGRAM [ARGUMENTS...]" >&2; exit 2 ;; esac
tools=(Xvfb xprop)
[ "$wm" = openbox ] && tools+=(openbox)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Prints a helper's log and fails.
give_up() {
    echo "$1" >&2
    for log in "$scratch"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 40 "$log" >&2; }
    done
    exit 1
}

# Starts Xvfb and waits until a client can open its display; false when the server ends first
# or takes longer than 30 s. The display number is in $display, the server's process in $xvfb.
start_xvfb() {
    local fd_file=$scratch/display.$1
    : >"$fd_file"  # exists before the server starts, which fills it in
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" >>"$scratch/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    display=
    local _
    for _ in $(seq 300); do
        # The server writes its display number and a line end once it accepts connections.
        if [ -z "$display" ] && [ "$(wc -l <"$fd_file")" -ge 1 ]; then
            display=$(tr -dc 0-9 <"$fd_file")
        fi
        # Once it has, a client must be able to open the display (a server that named its
        # display and then refused every client was seen once under load).
        if [ -n "$display" ] && DISPLAY=":$display" xprop -root >/dev/null 2>>"$scratch/xprop.log"; then
            return 0
        fi
        kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb ended (display ${display:-not named})" >>"$scratch/xvfb.log"; return 1; }
        sleep 0.1
    done
    echo "Xvfb did not answer on display ${display:-not named} within 30 s" >>"$scratch/xvfb.log"
    return 1
}
unset XAUTHORITY
# A server that fails to come up once is given one more try; the first stays until the end, so
# that the second picks another display.
start_xvfb 1 || { echo "Xvfb did not start; trying once more" >&2; start_xvfb 2; } || give_up "Xvfb did not start"
export DISPLAY=":$display" KARTIVA_WM="$wm"

# Starts openbox and waits until it has announced itself on the root window; fails when it exits
# first or takes longer than 20 s.
start_openbox() {
    openbox --sm-disable >>"$scratch/openbox.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 200); do
        case $(xprop -root _NET_SUPPORTING_WM_CHECK 2>>"$scratch/xprop.log" || true) in
            *"window id"*) return 0 ;;
        esac
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    return 1
}

if [ "$wm" = openbox ]; then
    # A window manager that fails to come up once is given one more try before the test fails.
    start_openbox || { echo "openbox did not start; trying once more" >&2; start_openbox; } ||
        give_up "openbox did not start on display $DISPLAY"
fi

QT_QPA_PLATFORM=xcb "$@"
