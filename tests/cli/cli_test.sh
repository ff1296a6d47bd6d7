#!/usr/bin/env bash
# End-to-end checks of kartiva-cli on a copy of the bundled samples: render, then overlays that
# build on one another, and the exit status and message of failures.
#   KARTIVA_CLI=path/to/kartiva-cli KARTIVA_TEST_DATA=tests/data cli_test.sh SAMPLES_DIR
set -u
cli=${KARTIVA_CLI:?}
data=${KARTIVA_TEST_DATA:?}
samples=${1:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$samples"/valle.rdc "$samples"/valle.rst "$samples"/estaciones.txt "$work"/

passed=0
failed=0
differs() { ! cmp -s "$1" "$2"; }
check() { # description, then a command that must succeed
    local what=$1; shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}

out=$("$cli" render "$work/valle.rdc")
check "render prints image 1" [ "$out" = "$work/valle001.bmp" ]
check "image 1 is a BMP of 300 x 300 at 32 bits" \
    [ "$(head -c 2 "$work/valle001.bmp")" = "BM" -a "$(stat -c %s "$work/valle001.bmp")" -eq $((54 + 300 * 300 * 4)) ]

out=$("$cli" overlay "$work/valle.rdc" "$work/estaciones.txt" "$work/estaciones.txt" --shape Cuadrado --size 3 --color '#FF0000')
check "two overlays write images 2 and 3" [ "$out" = "$work/valle002.bmp"$'\n'"$work/valle003.bmp" ]
check "an overlay changes the image" differs "$work/valle001.bmp" "$work/valle002.bmp"

out=$("$cli" overlay "$work/valle.rdc" "$work/estaciones.txt")
check "the next overlay from image 1 skips the numbers taken" [ "$out" = "$work/valle004.bmp" ]

err=$("$cli" render "$work/missing.rdc" 2>&1 >/dev/null); rc=$?
check "a missing file exits 1" [ $rc -eq 1 ]
check "a missing file says so with a full stop, after its path" [ "$err" = "$work/missing.rdc: File not found." ]

printf 'Y\tX\n12\tabc\t\n' > "$work/bad.txt"
err=$("$cli" overlay "$work/valle.rdc" "$work/bad.txt" 2>&1 >/dev/null); rc=$?
check "a bad field exits 1 with its file, line and message" [ $rc -eq 1 -a "$err" = "$work/bad.txt:2: 'abc' is not a valid floating point value." ]
check "a failed overlay writes nothing" [ ! -e "$work/valle005.bmp" ]

mkdir "$work/-dash dir ñ"
cp "$work/valle.rdc" "$work/valle.rst" "$work/-dash dir ñ/"
out=$("$cli" render -- "$work/-dash dir ñ/valle.rdc")
check "paths with a leading dash, blanks and non-ASCII bytes" [ "$out" = "$work/-dash dir ñ/valle001.bmp" -a -s "$out" ]

# A plain two-column file, as spreadsheets export it, draws; stdout holds only the path.
printf 'Y\tX\r\n1500\t1500\r\n10\t20\n' > "$work/two.txt"
out=$("$cli" overlay "$work/valle.rdc" "$work/two.txt" 2>"$work/err.txt")
check "a two-column file draws and prints only the path" [ "$out" = "$work/valle005.bmp" -a ! -s "$work/err.txt" ]
check "the two-column overlay changes the image" differs "$work/valle001.bmp" "$work/valle005.bmp"

# Points off the image are counted on stderr; a file that draws nothing is warned about.
printf 'Y\tX\n1500\t1500\n-50\t100\n9000\t100\n' > "$work/off.txt"
out=$("$cli" overlay "$work/valle.rdc" "$work/off.txt" 2>"$work/err.txt")
check "points off the image are reported on stderr" \
    [ "$out" = "$work/valle006.bmp" -a "$(cat "$work/err.txt")" = "$work/off.txt: 2 of 3 points lie outside the image" ]
printf 'Y\tX\n' > "$work/none.txt"
printf 'Y\tX\n-50\t100\n' > "$work/alloff.txt"
out=$("$cli" overlay "$work/valle.rdc" "$work/none.txt" "$work/alloff.txt" 2>"$work/err.txt"); rc=$?
check "files that draw nothing still write their images and succeed" \
    [ $rc -eq 0 -a "$out" = "$work/valle007.bmp"$'\n'"$work/valle008.bmp" ]
check "files that draw nothing are warned about" [ "$(cat "$work/err.txt")" = "$work/none.txt: warning: no marker drawn (the file has no data line)
$work/alloff.txt: 1 of 1 point lies outside the image
$work/alloff.txt: warning: no marker drawn (every point lies outside the image)" ]

# Labels: the same overlay with --labels changes more pixels, all of them beside the markers.
"$cli" overlay "$work/valle.rdc" "$work/estaciones.txt" --shape Puntos --on 1 > /dev/null
out=$("$cli" overlay "$work/valle.rdc" "$work/estaciones.txt" --shape Puntos --on 1 --labels)
check "labels add pixels to the same overlay" \
    [ "$(cmp -l "$work/valle001.bmp" "$out" | wc -l)" -gt $((10 * $(cmp -l "$work/valle001.bmp" "$work/valle009.bmp" | wc -l))) ]

# --geo on a raster that GDAL wrote: each point must land on the cell that gdallocationinfo names.
cp "$data"/gdal/utm_6x4.rdc "$data"/gdal/utm_6x4.rst "$work/"
"$cli" render "$work/utm_6x4.rdc" > /dev/null
pixel() { # image column row: the blue, green and red bytes of a 32-bit bottom-up BMP of 6 x 4
    od -An -tx1 -j $((54 + ((3 - $3) * 6 + $2) * 4)) -N3 "$1" | tr -d ' \n'
}
for point in "440721 3751319" "440750 3751300" "440899.5 3751240.5" "440805 3751275" "440720.01 3751240.01"; do
    set -- $point
    location=$(gdallocationinfo -geoloc "$work/utm_6x4.rst" "$1" "$2" | sed -n 's/.*Location: (\([0-9]*\)P,\([0-9]*\)L).*/\1 \2/p')
    printf 'X\tY\n%s\t%s\n' "$1" "$2" > "$work/geo.txt"
    out=$("$cli" overlay "$work/utm_6x4.rdc" "$work/geo.txt" --geo --on 1 --color '#FF0000')
    check "--geo puts ($1, $2) on the cell gdallocationinfo names ($location)" \
        [ -n "$location" -a "$(pixel "$out" $location)" = "0000ff" -a "$(cmp -l "$work/utm_6x4001.bmp" "$out" | wc -l)" -le 3 ]
    rm -f "$out"
done
printf 'X\tY\n440700\t3751300\n' > "$work/geo.txt"
"$cli" overlay "$work/utm_6x4.rdc" "$work/geo.txt" --geo --on 1 >/dev/null 2>"$work/err.txt"
check "--geo reports a point west of the raster" grep -q "1 of 1 point lies outside the image" "$work/err.txt"

echo "cli: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
