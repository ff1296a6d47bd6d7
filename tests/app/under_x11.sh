#!/usr/bin/env bash
# Runs a Qt Test program on a virtual X display of 1024 x 768 (Xvfb), as a person's desktop
# would show the window: with a window manager (openbox) or with none.
#   under_x11.sh openbox|none PROGRAM [ARGUMENTS...]
set -euo pipefail
wm=$1
shift
for tool in xvfb-run xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
if [ "$wm" = openbox ] && ! command -v openbox >/dev/null; then
    echo "openbox is missing (scripts/setup.sh installs it)" >&2
    exit 1
fi

export KARTIVA_WM="$wm"
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    set -euo pipefail
    if [ "$KARTIVA_WM" = openbox ]; then
        openbox --sm-disable >/dev/null 2>&1 &
        wm=$!
        trap "kill $wm 2>/dev/null || true" EXIT
        # The window manager is ready once it has announced itself on the root window.
        ready=
        for _ in $(seq 300); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then ready=1; break; fi
            sleep 0.1
        done
        [ -n "$ready" ] || { echo "openbox did not start" >&2; exit 1; }
    fi
    QT_QPA_PLATFORM=xcb "$@"
' bash "$@"
