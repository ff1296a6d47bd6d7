#!/usr/bin/env bash
# End-to-end checks of kartiva-cli on a copy of the bundled samples: render, then overlays that
# build on one another, shapes in any case, and the exit status and message of failures and of
# usage errors.
#   KARTIVA_CLI=path/to/kartiva-cli KARTIVA_TEST_DATA=tests/data KARTIVA_VERSION=x.y.z cli_test.sh SAMPLES_DIR
# With KARTIVA_TEST_IMAGES=DIR, every image written is also copied there, at its place under the
# work folder, for cli_targets_test.sh to compare the images of the vector targets.

set -u
cli=${KARTIVA_CLI:?}
data=${KARTIVA_TEST_DATA:?}
samples=${1:?}
fixtures=$data/gdal
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$samples"/valle.rdc "$samples"/valle.rst "$samples"/estaciones.txt "$samples"/pendiente.rdc "$samples"/pendiente.rst "$work"/

passed=0
failed=0
differs() { ! cmp -s "$1" "$2"; }
# Pixel (x, y) of a 24-bit BMP of width w and height h, as RRGGBB.
pixel() { # file w h x y
    local stride=$((($2 * 3 + 3) / 4 * 4))
    od -An -tx1 -j $((54 + ($3 - 1 - $5) * stride + $4 * 3)) -N3 "$1" | awk '{ print toupper($3 $2 $1) }'
}
check() { # description, then a command that must succeed
    local what=$1; shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}

out=$("$cli" render "$work/valle.rdc")
check "render prints image 1" [ "$out" = "$work/valle001.bmp" ]
check "image 1 is a BMP of 300 x 300 at 24 bits" \
    [ "$(head -c 2 "$work/valle001.bmp")" = "BM" -a "$(stat -c %s "$work/valle001.bmp")" -eq $((54 + 300 * 300 * 3)) ]
check "a world file goes beside image 1" [ "$(cat "$work/valle001.bpw")" = $'10\n0\n0\n-10\n5\n2995' ]
# A real raster of whole rows of cells, painted many at a time by the vector kernel.
out=$("$cli" render "$work/pendiente.rdc" --from '#102030' --to '#F0A050')
check "a real raster renders to its image 1" [ "$out" = "$work/pendiente001.bmp" -a -s "$out" ]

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

# Running out of memory is reported in words, not as the name of an exception. A documentation
# file of one 48 MiB line cannot be read within 30 MB of address space. AddressSanitizer needs far
# more address space than that for itself, so a sanitizer build skips this.
if ! grep -qa __asan_init "$cli"; then
    truncate -s 48M "$work/one-long-line.rdc"
    err=$( (ulimit -v 30000; "$cli" render "$work/one-long-line.rdc") 2>&1 >/dev/null); rc=$?
    check "running out of memory exits 1 saying so" [ $rc -eq 1 -a "$err" = "Out of memory." ]
    rm -f "$work/one-long-line.rdc"
fi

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
for point in "440721 3751319" "440750 3751300" "440899.5 3751240.5" "440805 3751275" "440720.01 3751240.01"; do
    set -- $point
    location=$(gdallocationinfo -geoloc "$work/utm_6x4.rst" "$1" "$2" | sed -n 's/.*Location: (\([0-9]*\)P,\([0-9]*\)L).*/\1 \2/p')
    printf 'X\tY\n%s\t%s\n' "$1" "$2" > "$work/geo.txt"
    out=$("$cli" overlay "$work/utm_6x4.rdc" "$work/geo.txt" --geo --on 1 --color '#FF0000')
    check "--geo puts ($1, $2) on the cell gdallocationinfo names ($location)" \
        [ -n "$location" -a "$(pixel "$out" 6 4 $location)" = FF0000 -a "$(cmp -l "$work/utm_6x4001.bmp" "$out" | wc -l)" -le 3 ]
    rm -f "$out"
done
printf 'X\tY\n440700\t3751300\n' > "$work/geo.txt"
"$cli" overlay "$work/utm_6x4.rdc" "$work/geo.txt" --geo --on 1 >/dev/null 2>"$work/err.txt"
check "--geo reports a point west of the raster" grep -q "1 of 1 point lies outside the image" "$work/err.txt"

# Rasters written by GDAL's own IDRISI writer, of every data type, and an ascii one.
mkdir "$work/gdal"
cp "$fixtures"/*.rdc "$fixtures"/*.rst "$work/gdal/"
for name in byte_4x3 real_4x3 rgb24_4x3 utm_7x5 ascii_7x5; do
    out=$("$cli" render "$work/gdal/$name.rdc" 2>&1)
    check "$name renders" [ "$out" = "$work/gdal/${name}001.bmp" ]
done
check "an ascii raster paints exactly as the binary one of the same values" \
    cmp -s "$work/gdal/ascii_7x5001.bmp" "$work/gdal/utm_7x5001.bmp"
if command -v gdalinfo >/dev/null; then
    info=$(gdalinfo "$work/gdal/real_4x3001.bmp")
    check "GDAL places image 1 by its world file" \
        grep -q 'Origin = (500000.000000000000000,4100030.000000000000000)' <<<"$info"
    check "GDAL reads the cell size from the world file" \
        grep -q 'Pixel Size = (10.000000000000000,-10.000000000000000)' <<<"$info"
fi

"$cli" render "$work/gdal/real_4x3.rdc" --range 0:1000 --nodata-color '#FF00FF' >/dev/null
img="$work/gdal/real_4x3001.bmp"
check "--range maps MIN to the first color" [ "$(pixel "$img" 4 3 0 0)" = FFFFFF ]
check "--range clamps below MIN" [ "$(pixel "$img" 4 3 2 0)" = FFFFFF ]
check "--range: 100 of 0:1000 is 229 (25.5 rounds to the even 26)" [ "$(pixel "$img" 4 3 3 0)" = E5E5E5 ]
check "--range maps MAX to the second color" [ "$(pixel "$img" 4 3 3 1)" = 000000 ]
check "--nodata-color paints NaN cells" [ "$(pixel "$img" 4 3 0 1)" = FF00FF ]
check "--nodata-color paints flagged cells" [ "$(pixel "$img" 4 3 1 1)" = FF00FF ]
"$cli" render "$work/gdal/real_4x3.rdc" --range rdc --from '#000000' --to '#FF0000' >/dev/null
check "--range rdc takes min. value -1.5 and max. value 1000" \
    [ "$(pixel "$img" 4 3 2 0)" = 000000 -a "$(pixel "$img" 4 3 3 1)" = FF0000 -a "$(pixel "$img" 4 3 1 1)" = 000000 ]
check "without --nodata-color a NaN cell is white" [ "$(pixel "$img" 4 3 0 1)" = FFFFFF ]
err=$("$cli" render "$work/gdal/real_4x3.rdc" --range 5:5 2>&1 >/dev/null); rc=$?
check "an empty range is refused" [ $rc -ne 0 ]

rm "$work/gdal/byte_4x3001.bpw"
"$cli" render --no-world-file "$work/gdal/byte_4x3.rdc" >/dev/null
check "--no-world-file writes none" [ ! -e "$work/gdal/byte_4x3001.bpw" ]

sed 's/^data type   : byte/data type   : rgb8/' "$work/gdal/byte_4x3.rdc" > "$work/gdal/rgb8.rdc"
cp "$work/gdal/byte_4x3.rst" "$work/gdal/rgb8.rst"
err=$("$cli" render "$work/gdal/rgb8.rdc" 2>&1 >/dev/null); rc=$?
check "an rgb8 raster is refused naming the type and the file" \
    [ $rc -eq 1 -a "$err" = "$work/gdal/rgb8.rdc: Tipo de datos no admitido: 'rgb8'" ]
check "a refused raster writes nothing" [ ! -e "$work/gdal/rgb8001.bmp" -a ! -e "$work/gdal/rgb8001.bpw" ]

# Under a decimal-comma locale a documentation file written with "." still reads, and so does
# one written with ",".
if locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
    out=$(LC_ALL=es_ES.UTF-8 "$cli" render "$work/valle.rdc" 2>&1)
    check "es_ES: a documentation file with decimal points renders" [ "$out" = "$work/valle001.bmp" ]
    sed 's/^max. value  : 1000/max. value  : 1000,0/; s/^min. value  : -1.5/min. value  : -1,5/' \
        "$work/gdal/real_4x3.rdc" > "$work/gdal/comma.rdc"
    cp "$work/gdal/real_4x3.rst" "$work/gdal/comma.rst"
    LC_ALL=es_ES.UTF-8 "$cli" render "$work/gdal/comma.rdc" >/dev/null
    "$cli" render "$work/gdal/real_4x3.rdc" >/dev/null
    check "es_ES: decimal commas read as the points do" cmp -s "$work/gdal/comma001.bmp" "$work/gdal/real_4x3001.bmp"
else
    echo "SKIPPED: the es_ES.UTF-8 locale is not installed (scripts/setup.sh installs it)" >&2
fi

# A shape is taken whatever its case and draws what its own spelling draws.
for shape in Puntos Circulo Triangulo Cuadrado; do
    expected=$("$cli" overlay "$work/valle.rdc" "$work/estaciones.txt" --on 1 --shape "$shape" --size 5)
    for typed in "${shape,,}" "${shape^^}"; do
        out=$("$cli" overlay "$work/valle.rdc" "$work/estaciones.txt" --on 1 --shape "$typed" --size 5)
        check "--shape $typed draws as $shape" cmp -s "$expected" "$out"
    done
done

# Usage errors exit with 2 and say what is wrong; nothing is written. Each line: the expected
# start of the message, then the arguments.
images_before=$(ls "$work"/*.bmp | wc -l)
while IFS='|' read -r message args; do
    read -ra argv <<<"$args"
    err=$("$cli" "${argv[@]}" 2>&1 >/dev/null); rc=$?
    shown=${args//"$work"\//}
    check "'$shown' exits 2" [ $rc -eq 2 ]
    check "'$shown' says: $message" grep -qF -- "$message" <<<"$err"
done <<TABLE
'Estrella' is not a shape; use Puntos, Circulo, Triangulo or Cuadrado|overlay $work/valle.rdc $work/estaciones.txt --shape Estrella
'Cuadrados' is not a shape|overlay $work/valle.rdc $work/estaciones.txt --shape Cuadrados
A subcommand is required|
The following argument was not expected: --frobnicate|render $work/valle.rdc --frobnicate
--size: Value 0 not in range 1 to 20|overlay $work/valle.rdc $work/estaciones.txt --size 0
POINTS.txt is required|overlay $work/valle.rdc
expected a color as #RRGGBB|render $work/valle.rdc --from red
TABLE
check "usage errors write no image" [ "$(ls "$work"/*.bmp | wc -l)" -eq "$images_before" ]

out=$(KARTIVA_CPU=scalar "$cli" --version); rc=$?
check "--version prints the version and the vector target, and exits 0" \
    [ $rc -eq 0 -a "$out" = "kartiva-cli ${KARTIVA_VERSION:?}"$'\n'"vector target: scalar" ]
err=$(KARTIVA_CPU=avx3 "$cli" render "$work/valle.rdc" 2>&1 >/dev/null); rc=$?
check "a KARTIVA_CPU that names no vector target exits 2 naming the variable" \
    [ $rc -eq 2 -a "${err%%;*}" = "KARTIVA_CPU: 'avx3' is not a vector target of this processor" ]
out=$("$cli" --help); rc=$?
check "--help lists the commands and exits 0" [ $rc -eq 0 -a -n "$(grep -w overlay <<<"$out")" ]

if [ -n "${KARTIVA_TEST_IMAGES:-}" ]; then
    (cd "$work" && find . -name '*.bmp' -exec cp --parents {} "$KARTIVA_TEST_IMAGES" \;)
fi

echo "cli: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
