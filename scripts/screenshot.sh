#!/usr/bin/env bash
# Takes the screenshots of the window for the README under a virtual display (Xvfb, 1024 x 768),
# with a window manager (openbox, title bar and frame included) as a person's desktop shows it:
#   docs/window.png           the window as it opens
#   docs/window-rendered.png  after the sample raster was opened with "...", as a person would do it
#   docs/window-overlay.png   after the sample points were overlaid as "Cuadrado" of size 3
#   docs/window-labels.png    the same points again with "Agregar Etiquetas" ticked
#   docs/window-readout.png   zoomed in with the wheel, the pointer over a cell: the message line and
#                             the cursor read-out
#   docs/window-options.png   the options dialog
#   docs/window-opened.png    started as `kartiva valle.rdc`, as the file manager starts it
# and without a window manager:
#   docs/window-nowm.png      the window as it opens
# The program is driven with xdotool: a click on "...", the path typed into the open dialog.
# scripts/setup.sh installs every tool used here (Xvfb, xdotool, openbox, ImageMagick's import).
# Builds nothing. Usage: scripts/screenshot.sh path/to/kartiva [output folder]
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 path/to/kartiva [output folder, default docs]" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
kartiva="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
out="$(mkdir -p "${2:-$root/docs}" && cd "${2:-$root/docs}" && pwd)"
for tool in xvfb-run xdotool import openbox xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

# The rendering writes image 1 beside the documentation file: work on a copy of the sample.
work="$(mktemp -d /tmp/kartiva-sample.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$root/samples/valle.rdc" "$root/samples/valle.rst" "$root/samples/estaciones.txt" "$work/"

export KARTIVA_BIN="$kartiva" KARTIVA_WORK="$work" KARTIVA_OUT="$out" KARTIVA_RDC="$work/valle.rdc" KARTIVA_POINTS="$work/estaciones.txt"
# No window manager: the window as it opens.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    "$KARTIVA_BIN" 2>/dev/null &
    app=$!
    trap "kill $app 2>/dev/null || true" EXIT
    win=$(timeout 20 xdotool search --sync --name "^Kartiva - IDRISI file Editor\$" | head -n1)
    sleep 1
    import -window root "$KARTIVA_OUT/window-nowm.png"
'

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    openbox --sm-disable >/dev/null 2>&1 &
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    "$KARTIVA_BIN" 2>/dev/null &
    app=$!
    trap "kill \$app 2>/dev/null || true" EXIT

    win=$(timeout 20 xdotool search --sync --name "^Kartiva - IDRISI file Editor\$" | head -n1)
    sleep 2
    # The whole screen: the frame with its title bar is part of what a person sees.
    import -window root "$KARTIVA_OUT/window.png"

    # Clicks at (x, y) of the window, types a path into the open dialog that the click brings up
    # and waits until the command has run.
    open_through_dialog() {
        xdotool mousemove --window "$win" "$1" "$2" click 1
        local dialog
        dialog=$(timeout 20 xdotool search --sync --name "^Open\$" | head -n1)
        sleep 1
        # The dialog has the keyboard focus in its file name field.
        xdotool windowfocus --sync "$dialog" 2>/dev/null || true
        xdotool type --delay 20 "$3"
        sleep 0.5
        xdotool key Return
        sleep 0.5
        # A Return that only took the name completion leaves the dialog open: press it once more.
        if xdotool search --name "^Open\$" >/dev/null 2>&1; then xdotool key Return; fi
        for _ in $(seq 50); do
            xdotool search --name "^Open\$" >/dev/null 2>&1 || break
            sleep 0.2
        done
        sleep 2
    }

    # Control positions in the client area follow the layout on a 1024 x 768 screen.
    left=0

    # "..." at 836..852 x 4..25.
    open_through_dialog $((left + 844)) 15 "$KARTIVA_RDC"
    import -window root "$KARTIVA_OUT/window-rendered.png"

    # "cua" typed into "Forma" completes to "Cuadrado"; the size into "Tamaño", then "Superponer Puntos".
    xdotool mousemove --window "$win" $((left + 800)) 155 click --repeat 3 1
    xdotool type --delay 20 "cua"
    xdotool mousemove --window "$win" $((left + 800)) 184 click --repeat 3 1
    xdotool type --delay 20 "3"
    open_through_dialog $((left + 787)) 115 "$KARTIVA_POINTS"
    import -window root "$KARTIVA_OUT/window-overlay.png"

    # "Agregar Etiquetas" ticked (its box at 731..852 x 237..253), the same points once more.
    xdotool mousemove --window "$win" $((left + 740)) 245 click 1
    open_through_dialog $((left + 787)) 115 "$KARTIVA_POINTS"
    import -window root "$KARTIVA_OUT/window-labels.png"

    # Two wheel notches in over the image, the pointer left on a cell: the zoomed view, the
    # message line and the cursor read-out.
    xdotool mousemove --window "$win" 330 300 click 4 click 4
    sleep 0.5
    xdotool mousemove --window "$win" 332 302
    sleep 1
    import -window root "$KARTIVA_OUT/window-readout.png"

    # "Opciones..." at 723..851 x 270..295: the options dialog, then closed with Escape.
    xdotool mousemove --window "$win" $((left + 787)) 282 click 1
    timeout 20 xdotool search --sync --name "^Opciones\$" >/dev/null
    sleep 1
    import -window root "$KARTIVA_OUT/window-options.png"
    xdotool key Escape
    sleep 0.5
    kill $app
    wait $app 2>/dev/null || true

    # Started with the documentation file, as the menu entry and the file manager start it: the
    # raster is rendered at once, beside a fresh copy of the sample.
    mkdir "$KARTIVA_WORK/opened"
    cp "$KARTIVA_WORK/valle.rdc" "$KARTIVA_WORK/valle.rst" "$KARTIVA_WORK/opened/"
    "$KARTIVA_BIN" "$KARTIVA_WORK/opened/valle.rdc" 2>/dev/null &
    app=$!
    timeout 20 xdotool search --sync --name "^Kartiva - IDRISI file Editor\$" >/dev/null
    for _ in $(seq 100); do
        [ -s "$KARTIVA_WORK/opened/valle001.bmp" ] && break
        sleep 0.2
    done
    sleep 2
    import -window root "$KARTIVA_OUT/window-opened.png"
'
echo "$out/window.png"
echo "$out/window-rendered.png"
echo "$out/window-overlay.png"
echo "$out/window-labels.png"
echo "$out/window-readout.png"
echo "$out/window-options.png"
echo "$out/window-opened.png"
echo "$out/window-nowm.png"
