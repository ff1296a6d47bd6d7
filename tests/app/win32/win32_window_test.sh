#!/usr/bin/env bash
# The Win32 window kartiva.exe under Wine, on the X display that under_x11.sh starts, driven with
# xdotool as a person would: a raster opened by typing its path into the open dialog and, in a
# second run, given as the program's argument as Explorer gives it; points overlaid with labels;
# the colour and options dialogs, the credits box, the error box of a raster without its data
# file. The images must be byte for byte those of the Linux kartiva-cli, the controls where the
# window's design puts them, and a folder named with an "ñ" must work.
#   win32_window_test.sh KARTIVA_EXE WIN32_PROBE LINUX_KARTIVA_CLI SAMPLES_DIR
set -euo pipefail
exe=$1 probe=$2 cli=$3 samples=$4
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../../scripts/wine-run.sh
caption="Kartiva - IDRISI file Editor"
title="Kartiva - Editor de Archivos IDRISI"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The Windows name of a Linux path, through Wine's drive Z:, which is the root folder.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
probe() { "$wine_run" "$probe" "$@" 2>/dev/null | tr -d '\r'; }

folder=$work/Montaña
mkdir -p "$folder" "$work/linux"
cp "$samples"/valle.rdc "$samples"/valle.rst "$samples"/estaciones.txt "$folder"/
cp "$samples"/valle.rdc "$samples"/valle.rst "$samples"/estaciones.txt "$work/linux"/
# What the Linux CLI writes with the window's settings: the ramp from white to black, then
# circles of size 3 in red with the labels.
"$cli" render "$work/linux/valle.rdc" >/dev/null
"$cli" overlay "$work/linux/valle.rdc" "$work/linux/estaciones.txt" --shape Circulo --size 3 --color '#FF0000' --labels >/dev/null

# The "ñ" of the folder's name gets a key of its own, the US keyboard's extra key beside the left
# Shift, before Wine reads the keyboard: a key that xdotool maps for a moment while it types does
# not always reach Wine.
xkbcomp "$DISPLAY" "$work/keymap.xkb" 2>/dev/null
sed -i '/key <LSGT> {/,/};/ s/\[ *less, *greater,/[ ntilde, Ntilde,/' "$work/keymap.xkb"
xkbcomp "$work/keymap.xkb" "$DISPLAY" 2>/dev/null
grep -q 'ntilde' "$work/keymap.xkb" || fail "no key could be given the letter ñ"

# Starts kartiva.exe with the given arguments and waits for its window.
start_window() {
    "$wine_run" "$exe" "$@" >"$work/kartiva.log" 2>&1 &
    pids+=($!)
    timeout 30 xdotool search --sync --name "^$caption\$" >/dev/null || fail "the window did not appear"
}
# The screen point at the middle of a control, from the layout that the probe reads.
centre() { # name
    awk -v n="$1" '$1 == "client" { ox = $2; oy = $3 } ($1 == "control" || $1 == "drawn") && $2 == n {
        printf "%d %d\n", ox + ($3 + $5) / 2, oy + ($4 + $6) / 2 }' "$work/layout"
}
click() { # name
    read -r x y <<<"$(centre "$1")"
    xdotool mousemove --sync "$x" "$y" click 1
}
# Types a path into the open dialog and opens it.
open_in_dialog() { # linux path
    timeout 20 xdotool search --sync --name '^Open$' >/dev/null || fail "the open dialog did not appear"
    sleep 0.3
    xdotool type --delay 5 "$(winpath "$1")"
    xdotool key Return
}
message() { # expected text, seconds
    probe wait "$caption" 17 "$1" "$2" >"$work/message" || fail "the message line says \"$(cat "$work/message")\", not \"$1\""
}

# The program file's version record, in the design's texts.
probe version "$(winpath "$exe")" >"$work/version"
for line in "FileVersionNumber=1.0.10.0" "FileVersion=1.0.10.0" "ProductVersion=1.0.0.0" \
    "FileDescription=Kartiva - IDRISI file editor" "ProductName=Kartiva - Editor de Archivos IDRISI" \
    "Description=Kartiva - Generador de Archivos IDRISI"; do
    grep -qxF "$line" "$work/version" || fail "the version record lacks $line: $(cat "$work/version")"
done

# ---- A raster opened through the open dialog, then points with labels.
start_window
probe layout "$caption" >"$work/layout" || { cat "$work/layout" >&2; fail "the controls are not where the design puts them"; }
# On this 1024 x 768 screen, with the outer size granted as asked, the column starts at 726.
if grep -q '^window [0-9-]* [0-9-]* 878 728$' "$work/layout"; then
    grep -q '^control RST_base 726 4 832 25 ' "$work/layout" || fail "RST_base is not at 726, 4"
fi

click cmd_RST
open_in_dialog "$folder/valle.rdc"
message "valle001.bmp: 300 x 300" 30
cmp "$folder/valle001.bmp" "$work/linux/valle001.bmp" || fail "image 1 differs from the Linux CLI's"

# The shape typed: "ci" completes to "Circulo"; the size two steps up; the labels ticked.
click comboForma
xdotool key ctrl+a
xdotool type --delay 20 ci
xdotool key Tab
read -r x y <<<"$(centre sTam)"
read -r left top right bottom <<<"$(awk '$1 == "control" && $2 == "sTam" { print $3, $4, $5, $6 }' "$work/layout")"
read -r ox oy <<<"$(awk '$1 == "client" { print $2, $3 }' "$work/layout")"
# The up button: the upper half of the buttons at the right end of the field.
xdotool mousemove --sync $((ox + right - 4)) $((oy + top + 4)) click 1 click 1
click ckText
click cmd_add
open_in_dialog "$folder/estaciones.txt"
message "valle002.bmp:" 30
cmp "$folder/valle002.bmp" "$work/linux/valle002.bmp" || fail "the overlay with labels differs from the Linux CLI's"

# A right button released over a swatch opens the colour dialog; cancelled, nothing changes (the
# screen below still shows the swatch white). The options button opens the options dialog.
read -r x y <<<"$(centre ccBase1)"
xdotool mousemove --sync "$x" "$y" click 3
timeout 20 xdotool search --sync --name '^Color$' >/dev/null || fail "the colour dialog did not appear"
sleep 0.3
xdotool key Escape
click cmd_options
timeout 20 xdotool search --sync --name '^Opciones$' >/dev/null || fail "the options dialog did not appear"
sleep 0.3
xdotool key Escape
# A double-click on the window's free area, between the colour bar and "Superponer Puntos": the
# credits box.
read -r x y <<<"$(awk '$1 == "client" { ox = $2; oy = $3 } $1 == "control" && $2 == "RST_base" { print ox + $3 + 10, oy + 80 }' "$work/layout")"
xdotool mousemove --sync "$x" "$y" click --repeat 2 --delay 80 1
credits=$(probe box "Programado por : " 20) || fail "no credits box appeared"
grep -qF "kartiva@example.org" <<<"$credits" || fail "the credits box says \"$credits\""
xdotool key Return
sleep 0.3

# What a person sees: each shape filled with its colour where the design puts it.
import -window root "$work/screen.png"
while read -r _ name x y colour; do
    got=$(convert "$work/screen.png" -format '%[hex:p{'"$x,$y"'}]' info: | cut -c1-6)
    [ "$got" = "$colour" ] || fail "the screen shows $got inside $name at $x, $y, not $colour"
done < <(grep '^fill ' "$work/layout" | grep -v marcoIMG)
[ -n "${KARTIVA_SCREENSHOT:-}" ] && cp "$work/screen.png" "$KARTIVA_SCREENSHOT"

# A documentation file without its data file: the rendering fails on its helper thread, and the
# window shows the standard error box, with the application's title, and says so on the message
# line.
cp "$folder/valle.rdc" "$folder/sinrst.rdc"
click cmd_RST
open_in_dialog "$folder/sinrst.rdc"
box=$(probe box "$title" 20) || fail "no error box appeared"
[ "$(head -n1 <<<"$box")" = "File not found." ] || fail "the error box says \"$box\""
grep -qF "sinrst.rst" <<<"$box" || fail "the error box does not name the data file: \"$box\""
xdotool key Return
message "File not found." 10
probe close "$caption" >/dev/null
wait "${pids[-1]}" || fail "kartiva.exe ended with a failure"

# ---- The raster given as argument, a quoted full path as Explorer passes it.
rm "$folder"/valle00*
start_window "$(winpath "$folder/valle.rdc")"
message "valle001.bmp: 300 x 300" 30
cmp "$folder/valle001.bmp" "$work/linux/valle001.bmp" || fail "image 1 from the argument differs from the Linux CLI's"
probe close "$caption" >/dev/null
wait "${pids[-1]}" || fail "kartiva.exe ended with a failure"
echo "kartiva.exe: dialog, argument, overlay with labels, colour and options dialogs, credits, error box and layout as designed"
