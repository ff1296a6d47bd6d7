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

# Rasters that GDAL wrote with extents a Single cannot hold: UTM 23S and 18N with sub-metre cells
# and fractional origins, and latlong with 0.0001 degree cells. GDAL must place image 1 where the
# documentation file's texts say, to 1e-12 relative, and --geo must put each point on the cell
# that exact decimal arithmetic gives: random points, points on cell edges and points a unit of a
# twelfth decimal beside them.
if command -v gdalinfo >/dev/null; then
    for name in utm23s_8x6 utm18n_7x5 latlong_9x7; do
        cp "$data/gdal/$name.rdc" "$data/gdal/$name.rst" "$work/"
        "$cli" render "$work/$name.rdc" > /dev/null
        report=$(python3 - "$cli" "$work" "$name" <<'PY' 2>&1
import random, re, struct, subprocess, sys
from fractions import Fraction

cli, work, name = sys.argv[1:]
rdc = {}
for line in open(f"{work}/{name}.rdc"):
    label, _, value = line.partition(":")
    rdc[label.strip()] = value.strip()
min_x, max_x = Fraction(rdc["min. X"]), Fraction(rdc["max. X"])
min_y, max_y = Fraction(rdc["min. Y"]), Fraction(rdc["max. Y"])
columns, rows = int(rdc["columns"]), int(rdc["rows"])
cell_w, cell_h = (max_x - min_x) / columns, (max_y - min_y) / rows
faults = []

info = subprocess.run(["gdalinfo", f"{work}/{name}001.bmp"], capture_output=True, text=True).stdout
origin = re.search(r"Origin = \(([^,]+),([^)]+)\)", info)
size = re.search(r"Pixel Size = \(([^,]+),([^)]+)\)", info)
if not origin or not size:
    faults.append("gdalinfo gives no origin or pixel size")
else:
    for what, got, want in [("origin X", origin[1], min_x), ("origin Y", origin[2], max_y),
                            ("pixel width", size[1], cell_w), ("pixel height", size[2], -cell_h)]:
        if abs(Fraction(got) - want) > abs(want) * Fraction(1, 10**12):
            faults.append(f"gdalinfo's {what} is {got}, the documentation file says {float(want)!r}")

def text(value, digits=12):
    whole = round(value * 10**digits)
    sign = "-" if whole < 0 else ""
    whole = abs(whole)
    return f"{sign}{whole // 10**digits}.{whole % 10**digits:0{digits}d}"

random.seed(name)
points = []
for k in range(-1, max(columns, rows) + 2):
    for beside in (0, -1, 1):
        unit = Fraction(beside, 10**12)
        points.append((text(min_x + k * cell_w + unit), text(max_y - k * cell_h + unit)))
for _ in range(40):
    digits = random.randint(1, 12)
    x = min_x - cell_w + Fraction(random.randrange(10**digits), 10**digits) * (columns + 2) * cell_w
    y = min_y - cell_h + Fraction(random.randrange(10**digits), 10**digits) * (rows + 2) * cell_h
    points.append((text(x, digits), text(y, digits)))

def pixels(path):
    """The cells of a bottom-up BMP as {(x, y): the bytes of its pixel}."""
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    step, stride = bits // 8, (width * bits + 31) // 32 * 4
    return {(x, y): data[offset + (height - 1 - y) * stride + x * step:][:step]
            for y in range(height) for x in range(width)}

base = pixels(f"{work}/{name}001.bmp")
# Points are drawn many to an overlay: in each batch every point has a cell of its own, so that the
# cells marked must be exactly the batch's cells. The points outside the image make one batch, which
# must mark nothing.
batches, outside = [], []
for x, y in points:
    column = (Fraction(x) - min_x) * columns // (max_x - min_x)
    row = (max_y - Fraction(y)) * rows // (max_y - min_y)
    if not (0 <= column < columns and 0 <= row < rows):
        outside.append((x, y, None))
        continue
    for batch in batches:
        if all(cell != (column, row) for _, _, cell in batch):
            batch.append((x, y, (column, row)))
            break
    else:
        batches.append([(x, y, (column, row))])
for batch in batches + [outside]:
    with open(f"{work}/geo.txt", "w") as f:
        f.write("X\tY\n" + "".join(f"{x}\t{y}\n" for x, y, _ in batch))
    out = subprocess.run([cli, "overlay", f"{work}/{name}.rdc", f"{work}/geo.txt", "--geo", "--on", "1",
                          "--color", "#FF0000"], capture_output=True, text=True).stdout.strip()
    image = pixels(out)
    changed = {cell for cell in base if image[cell] != base[cell]}
    expected = {cell for _, _, cell in batch if cell is not None}
    for x, y, cell in batch:
        if cell is not None and cell not in changed:
            faults.append(f"({x}, {y}) is not on cell {cell}, which exact arithmetic gives")
    if changed - expected:
        faults.append(f"{sorted(changed - expected)} marked, but no point of {[(x, y) for x, y, _ in batch]} "
                      "lies there by exact arithmetic")
    subprocess.run(["rm", "-f", out])
print("\n".join(faults[:10]))
PY
)
        check "$name: gdalinfo and --geo agree with exact arithmetic on the documentation file's texts${report:+: $report}" [ -z "$report" ]
    done
fi

# An all-zero raster, as GDAL writes it: max. value 0, by which the ramp cannot divide. The
# message names the file and the cause; a range draws it.
if command -v gdal_translate >/dev/null; then
    gdal_translate -q -of RST -scale 0 255 0 0 "$data/gdal/byte_4x3.rst" "$work/zero.rst"
    err=$("$cli" render "$work/zero.rdc" 2>&1 >/dev/null); rc=$?
    check "max. value 0 fails naming the file and the cause" \
        [ $rc -eq 1 -a "$err" = "$work/zero.rdc: max. value is 0: nothing to scale the colors by (try --range MIN:MAX)" ]
    check "max. value 0 writes no image" [ ! -e "$work/zero001.bmp" ]
    out=$("$cli" render "$work/zero.rdc" --range 0:1)
    check "max. value 0 renders with a range" [ "$(pixel "$out" 4 3 0 0)" = FFFFFF ]
fi
# Points files as Excel and GDAL's CSV writer save them draw exactly as their UTF-8 twin, labels
# and all; a line of numbers separated by semicolons says that the fields need a tab.
mkdir "$work/exports"
cp "$work/valle.rdc" "$work/valle.rst" "$work/exports/"
"$cli" render "$work/exports/valle.rdc" > /dev/null
for pair in estaciones_unicode.txt:estaciones_utf8.txt estaciones_1252.txt:estaciones_utf8.txt \
            pozos_gdal.txt:pozos_utf8.txt; do
    exported=$("$cli" overlay "$work/exports/valle.rdc" "$data/exports/${pair%%:*}" --on 1 --labels --size 2)
    twin=$("$cli" overlay "$work/exports/valle.rdc" "$data/exports/${pair##*:}" --on 1 --labels --size 2)
    check "${pair%%:*} draws as ${pair##*:}" cmp -s "$exported" "$twin"
done
printf 'Y;X\r\n12,5;8,25\r\n' > "$work/semicolon.txt"
err=$("$cli" overlay "$work/exports/valle.rdc" "$work/semicolon.txt" 2>&1 >/dev/null); rc=$?
check "a line separated by semicolons exits 1 saying that the fields need a tab" [ $rc -eq 1 -a "$err" = \
    "$work/semicolon.txt:2: Esta línea parece separar sus campos con punto y coma (;): deben ir separados por un tabulador." ]

# Rasters written by GDAL's own IDRISI writer, of every data type, and an ascii one.
mkdir "$work/gdal"
cp "$fixtures"/*.rdc "$fixtures"/*.rst "$work/gdal/"
for name in byte_4x3 real_4x3 rgb24_4x3 utm_7x5 ascii_7x5; do
    out=$("$cli" render "$work/gdal/$name.rdc" 2>&1)
    check "$name renders" [ "$out" = "$work/gdal/${name}001.bmp" ]
done
check "an ascii raster paints exactly as the binary one of the same values" \
    cmp -s "$work/gdal/ascii_7x5001.bmp" "$work/gdal/utm_7x5001.bmp"
# Files copied from a Windows disk: the data file's name differs from NAME.rst only in case.
mkdir "$work/windows"
cp "$work/gdal/byte_4x3.rdc" "$work/windows/BYTE.RDC"
cp "$work/gdal/byte_4x3.rst" "$work/windows/BYTE.RST"
cp "$work/gdal/byte_4x3.rdc" "$work/windows/mixed.rdc"
cp "$work/gdal/byte_4x3.rst" "$work/windows/MIXED.Rst"
for name in BYTE.RDC mixed.rdc; do
    out=$("$cli" render "$work/windows/$name" 2>&1)
    check "$name renders from the data file of another case" cmp -s "$out" "$work/gdal/byte_4x3001.bmp"
done
rm "$work/windows/BYTE.RST"
err=$("$cli" render "$work/windows/BYTE.RDC" 2>&1 >/dev/null)
check "without any, File not found names the data file the rules give" [ "$err" = "$work/windows/BYTE.rst: File not found." ]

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

# The coordinate system goes beside each image, where GDAL reads it for a BMP, for rasters that
# GDAL wrote in UTM south and north, with fractional origins, and in latlong.
if command -v gdal_translate >/dev/null; then
    mkdir "$work/crs"
    for raster in "utm23s 32723 333333.25 7465432.75 333334.25 7465432" "utm11n 32611 440720.5 3751320.5 440760.5 3751290.5" \
                  "geo 4326 -45.0003 -23.0001 -44.9999 -23.0004"; do
        set -- $raster
        gdal_translate -q -of RST -a_srs "EPSG:$2" -a_ullr "$3" "$4" "$5" "$6" "$fixtures/byte_4x3.rst" "$work/crs/$1.rst"
        rm -f "$work/crs/$1.rst.aux.xml"
        "$cli" render "$work/crs/$1.rdc" >/dev/null 2>"$work/err.txt"
        check "$1: gdalinfo names EPSG:$2 for image 1" grep -q "^    ID\[\"EPSG\",$2\]\]\$" <<<"$(gdalinfo "$work/crs/${1}001.bmp")"
        check "$1: no warning" [ ! -s "$work/err.txt" ]
    done
    printf 'X\tY\n333333.5\t7465432.5\n' > "$work/crs/points.txt"
    out=$("$cli" overlay "$work/crs/utm23s.rdc" "$work/crs/points.txt" --geo)
    check "an overlay's image carries the system too" grep -q '^    ID\["EPSG",32723\]\]$' <<<"$(gdalinfo "$out")"

    "$cli" render --no-world-file "$work/crs/utm11n.rdc" >/dev/null
    check "--no-world-file takes away the world file and system of the image before" \
        [ ! -e "$work/crs/utm11n001.bpw" -a ! -e "$work/crs/utm11n001.bmp.aux.xml" ]
    check "so GDAL no longer places the new image" [ -z "$(gdalinfo "$work/crs/utm11n001.bmp" | grep -E 'Origin|Coordinate System')" ]

    sed 's/^ref. system : .*/ref. system : mars-1/' "$work/crs/utm23s.rdc" > "$work/crs/mars.rdc"
    cp "$work/crs/utm23s.rst" "$work/crs/mars.rst"
    "$cli" render "$work/crs/mars.rdc" >/dev/null 2>"$work/err.txt"
    "$cli" overlay "$work/crs/mars.rdc" "$work/crs/points.txt" "$work/crs/points.txt" >/dev/null 2>>"$work/err.txt"
    check "an unknown system is told once per command, naming the documentation file" [ "$(grep -v points.txt "$work/err.txt")" = \
        "$work/crs/mars.rdc: warning: sistema de referencia 'mars-1' desconocido: las imágenes se escriben sin sistema de coordenadas (.aux.xml)
$work/crs/mars.rdc: warning: sistema de referencia 'mars-1' desconocido: las imágenes se escriben sin sistema de coordenadas (.aux.xml)" ]
    check "and no system is written for it" [ -e "$work/crs/mars001.bpw" -a ! -e "$work/crs/mars001.bmp.aux.xml" ]

    # A world file linked to a FIFO (as to /dev/null, to throw it away) is refused, and nothing
    # is replaced: not the FIFO, not image 1.
    cp "$work/crs/utm23s001.bmp" "$work/crs/before.bmp"
    mkfifo "$work/crs/sink"
    rm "$work/crs/utm23s001.bpw"
    ln -s sink "$work/crs/utm23s001.bpw"
    err=$("$cli" render "$work/crs/utm23s.rdc" --from '#FF0000' 2>&1 >/dev/null); rc=$?
    check "a world file linked to a FIFO is refused, naming it" [ $rc -eq 1 -a "$err" = "$work/crs/utm23s001.bpw: File access denied." ]
    check "the FIFO and image 1 stay as they were" [ -p "$work/crs/sink" -a -L "$work/crs/utm23s001.bpw" ]
    check "image 1 is not replaced" cmp -s "$work/crs/before.bmp" "$work/crs/utm23s001.bmp"
    check "no hidden file is left" [ -z "$(find "$work/crs" -name '.kartiva-*')" ]
fi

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
