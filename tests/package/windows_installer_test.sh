#!/usr/bin/env bash
# The Windows installer under Wine: a silent install (/S) into a folder of its own, every file in
# its place, the installed kartiva-cli.exe rendering and overlaying the installed samples with
# labels in C:\Datos\Montaña, the installed window kartiva.exe opening a raster given as its
# argument (on a virtual X display), .rdc files registered to open in it, and a silent uninstall
# that leaves nothing of them.
#   windows_installer_test.sh INSTALLER SAMPLES_DIR
set -u
installer=$(realpath "${1:?}")
samples=${2:?}
here=$(cd "$(dirname "$0")/../.." && pwd)
# Everything runs on one virtual X display: Wine's desktop process, which the first program of a
# session starts, takes the display of that program, and a window of a later program of the
# session could not be made on a display the desktop does not know.
if [ -z "${KARTIVA_INSTALLER_TEST_DISPLAY:-}" ]; then
    KARTIVA_INSTALLER_TEST_DISPLAY=1 exec "$here/tests/app/under_x11.sh" none bash "$0" "$@"
fi
wine_run=$here/scripts/wine-run.sh
export WINEPREFIX=${WINEPREFIX:-$(dirname "$installer")/wine-prefix}
"$wine_run" cmd /c exit 0 >/dev/null 2>&1

passed=0
failed=0
check() { # description, then a command that must succeed
    local what=$1; shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}

dir=$WINEPREFIX/drive_c/KartivaTest
win_dir='C:\KartivaTest'
data=$WINEPREFIX/drive_c/Datos/Montaña
rm -rf "$dir" "$data"
trap 'rm -rf "$dir" "$data"' EXIT

# NSIS takes the folder as the last argument, unquoted.
"$wine_run" "$installer" /S "/D=$win_dir"
check "the installer ends well" [ $? -eq 0 ]
for file in bin/kartiva-cli.exe bin/kartiva.exe bin/fonts/DejaVuSans.ttf samples/valle.rdc samples/valle.rst samples/estaciones.txt \
    doc/kartiva-cli.html doc/README.md doc/copyright Uninstall.exe; do
    check "installed: $file" [ -f "$dir/$file" ]
done
check "the manual is HTML" grep -q '<html' "$dir/doc/kartiva-cli.html"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kartiva"
check "a Start-menu entry for the manual" [ -f "$menu/Kartiva command line manual.lnk" ]
check "a Start-menu entry for the window" [ -f "$menu/Kartiva.lnk" ]
# The default value of a registry key, as reg.exe prints it. A reg.exe that prints nothing is run
# again, twice at most: once in a full run this check found nothing and passed when run again, as
# when Wine fails to start a program at all (seen once in a long while: no output, an error within
# a fraction of a second).
reg_default() {
    local value=
    for _ in 1 2 3; do
        value=$("$wine_run" reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
        [ -n "$value" ] && break
    done
    printf '%s' "$value"
}
rdc_type=$(reg_default 'HKLM\Software\Classes\.rdc')
check ".rdc files are of the type Kartiva.rdc (found: '$rdc_type')" [ "$rdc_type" = "Kartiva.rdc" ]
opener=$(reg_default 'HKLM\Software\Classes\Kartiva.rdc\shell\open\command')
check "the type opens them in kartiva.exe, the file quoted (found: '$opener')" \
    [ "$opener" = "\"$win_dir\\bin\\kartiva.exe\" \"%1\"" ]

mkdir -p "$data"
cp "$dir"/samples/* "$data"/
"$wine_run" "$win_dir\\bin\\kartiva-cli.exe" render 'C:\Datos\Montaña\valle.rdc' >/dev/null 2>&1
check "the installed program renders" [ -s "$data/valle001.bmp" ]
"$wine_run" "$win_dir\\bin\\kartiva-cli.exe" overlay 'C:\Datos\Montaña\valle.rdc' 'C:\Datos\Montaña\estaciones.txt' --labels \
    >/dev/null 2>&1
check "the installed program overlays with labels" [ -s "$data/valle002.bmp" ]
# The same images as the command line of this machine, where there is one.
linux_cli=${KARTIVA_CLI:-$here/build/cli/kartiva-cli}
if [ -x "$linux_cli" ]; then
    lin=$(mktemp -d)
    cp "$samples"/valle.rdc "$samples"/valle.rst "$samples"/estaciones.txt "$lin"/
    "$linux_cli" render "$lin/valle.rdc" >/dev/null 2>&1
    "$linux_cli" overlay "$lin/valle.rdc" "$lin/estaciones.txt" --labels >/dev/null 2>&1
    for image in valle001.bmp valle002.bmp; do
        check "$image as the Linux command line's" cmp -s "$lin/$image" "$data/$image"
    done
fi

# The installed window, started as Explorer starts it for a .rdc file, writes image 1 there.
window_opens() {
    rm -f "$data"/valle00*
    "$wine_run" "$win_dir\\bin\\kartiva.exe" 'C:\Datos\Montaña\valle.rdc' >/dev/null 2>&1 &
    local window=$!
    for _ in $(seq 300); do [ -s "$data/valle001.bmp" ] && break; sleep 0.1; done
    # The window stays open until it is closed; Wine's own tool ends it.
    "$wine_run" taskkill /f /im kartiva.exe >/dev/null 2>&1
    wait "$window" 2>/dev/null
    [ -s "$data/valle001.bmp" ]
}
check "the installed kartiva.exe opens a raster given as its argument" window_opens
if [ -n "${lin:-}" ] && [ -f "$lin/valle001.bmp" ]; then
    check "its image 1 as the Linux command line's" cmp -s "$lin/valle001.bmp" "$data/valle001.bmp"
fi

# Run in place (_?=), the uninstaller ends when it is done instead of handing over to a copy.
"$wine_run" "$dir/Uninstall.exe" /S "_?=$win_dir"
check "the uninstaller ends well" [ $? -eq 0 ]
for file in bin/kartiva-cli.exe bin/kartiva.exe bin/fonts/DejaVuSans.ttf samples/valle.rdc doc/kartiva-cli.html; do
    check "uninstalled: $file" [ ! -e "$dir/$file" ]
done
check "uninstalled: the Start-menu entry" [ ! -e "$menu/Kartiva command line manual.lnk" ]
check "uninstalled: the window's Start-menu entry" [ ! -e "$menu/Kartiva.lnk" ]
check "uninstalled: the .rdc file type" [ -z "$(reg_default 'HKLM\Software\Classes\Kartiva.rdc\shell\open\command')" ]
check "uninstalled: the .rdc entry" [ -z "$(reg_default 'HKLM\Software\Classes\.rdc')" ]
[ -n "${lin:-}" ] && rm -rf "$lin"

# The session ends while its display is still there, so that the next one starts afresh.
timeout 20 env WINEDEBUG=-all wineserver -w 2>/dev/null || true
echo "windows installer: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
