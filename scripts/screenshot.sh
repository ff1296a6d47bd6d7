#!/usr/bin/env bash
# Takes the screenshots of the window for the README under a virtual display (Xvfb, 1024 x 768):
#   docs/window.png           the window as it opens
#   docs/window-rendered.png  after the sample raster was opened with "...", as a person would do it
#   docs/window-overlay.png   after the sample points were overlaid as "Cuadrado" of size 3
# The program is driven with xdotool: a click on "...", the path typed into the open dialog.
# Builds nothing. Usage: scripts/screenshot.sh path/to/kartiva [output folder]
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 path/to/kartiva [output folder, default docs]" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
kartiva="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
out="$(mkdir -p "${2:-$root/docs}" && cd "${2:-$root/docs}" && pwd)"
for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

# The rendering writes image 1 beside the documentation file: work on a copy of the sample.
work="$(mktemp -d /tmp/kartiva-sample.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$root/samples/valle.rdc" "$root/samples/valle.rst" "$root/samples/estaciones.txt" "$work/"

export KARTIVA_BIN="$kartiva" KARTIVA_OUT="$out" KARTIVA_RDC="$work/valle.rdc" KARTIVA_POINTS="$work/estaciones.txt"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    "$KARTIVA_BIN" 2>/dev/null &
    app=$!
    trap "kill $app 2>/dev/null || true" EXIT

    win=$(timeout 20 xdotool search --sync --name "^Kartiva - IDRISI file Editor\$" | head -n1)
    sleep 1
    import -window "$win" "$KARTIVA_OUT/window.png"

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

    # Control positions follow the layout on a 1024 x 768 screen, where the window is 878 wide.
    eval "$(xdotool getwindowgeometry --shell "$win")"
    left=$((WIDTH - 878))

    # "..." at 836..852 x 4..25.
    open_through_dialog $((left + 844)) 15 "$KARTIVA_RDC"
    import -window "$win" "$KARTIVA_OUT/window-rendered.png"

    # The shape typed into "Forma", the size into "Tamaño", then "Superponer Puntos".
    xdotool mousemove --window "$win" $((left + 800)) 155 click --repeat 3 1
    xdotool type --delay 20 "Cuadrado"
    xdotool mousemove --window "$win" $((left + 800)) 184 click --repeat 3 1
    xdotool type --delay 20 "3"
    open_through_dialog $((left + 787)) 115 "$KARTIVA_POINTS"
    import -window "$win" "$KARTIVA_OUT/window-overlay.png"
'
echo "$out/window.png"
echo "$out/window-rendered.png"
echo "$out/window-overlay.png"
