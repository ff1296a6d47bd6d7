#!/usr/bin/env bash
# Makes the GDAL-written IDRISI fixtures of this folder. Each grid is first written as a raw
# ENVI image (a few bytes and a header), which gdal_translate then writes with GDAL's own IDRISI
# writer. The values are chosen so that tests can compute every pixel by themselves:
#   byte_4x3    Byte,    cell k holds 20 k (k = 0..10), the last cell 255
#   real_4x3    Float32, 0 0.5 -1.5 100 / NaN -9999 2.25 1000 / 7 8 9 10, no-data value -9999
#   rgb24_4x3   a 3-band byte GeoTIFF: cell k has red 20 k, green 250 - 20 k, blue 37 k mod 256
#   ascii_7x5   utm_7x5 (Int16, cell k holds 10 k - 40) with its values written as text, one per
#               line or several to a line; GDAL's writer only writes binary data files
#   utm23s_8x6, utm18n_7x5, latlong_9x7
#               Int16, cell k holds 7 k mod 100, placed where a Single cannot say: UTM 23S with
#               0.25 m cells from X 333333.25, Y 7465432.75; UTM 18N with 0.3 m cells from
#               X 583960.123, Y 4524000.777; latlong with 0.0001 degree cells from -47.1234, -15.7654
# Run from anywhere: bash tests/data/gdal/make_fixtures.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import math, struct, sys
work = sys.argv[1]

def envi(name, bands, code, fmt, nodata=None, mapinfo=None):
    lines, samples = len(bands[0]), len(bands[0][0])
    with open(f"{work}/{name}.bin", "wb") as f:
        for band in bands:
            for row in band:
                f.write(struct.pack("<%d%s" % (samples, fmt), *row))
    header = (f"ENVI\nsamples = {samples}\nlines = {lines}\nbands = {len(bands)}\nheader offset = 0\n"
              f"file type = ENVI Standard\ndata type = {code}\ninterleave = bsq\nbyte order = 0\n"
              "map info = {UTM, 1, 1, 500000, 4100030, 10, 10, 30, North, WGS-84}\n")
    if mapinfo is not None:
        header = header.replace("map info = {UTM, 1, 1, 500000, 4100030, 10, 10, 30, North, WGS-84}", mapinfo)
    if nodata is not None:
        header += f"data ignore value = {nodata}\n"
    open(f"{work}/{name}.hdr", "w").write(header)

def grid(f, columns=4, rows=3):
    return [[f(y * columns + x) for x in range(columns)] for y in range(rows)]

envi("byte_4x3", [grid(lambda k: 255 if k == 11 else 20 * k)], 1, "B")
envi("real_4x3", [[[0, 0.5, -1.5, 100], [math.nan, -9999, 2.25, 1000], [7, 8, 9, 10]]], 4, "f", -9999)
envi("rgb24_4x3", [grid(lambda k: 20 * k), grid(lambda k: 250 - 20 * k), grid(lambda k: 37 * k % 256)], 1, "B")
for name, columns, rows, mapinfo in [
        ("utm23s_8x6", 8, 6, "UTM, 1, 1, 333333.25, 7465432.75, 0.25, 0.25, 23, South, WGS-84"),
        ("utm18n_7x5", 7, 5, "UTM, 1, 1, 583960.123, 4524000.777, 0.3, 0.3, 18, North, WGS-84"),
        ("latlong_9x7", 9, 7, "Geographic Lat/Lon, 1, 1, -47.1234, -15.7654, 0.0001, 0.0001, WGS-84")]:
    envi(name, [grid(lambda k: 7 * k % 100, columns, rows)], 2, "h", mapinfo="map info = {%s}" % mapinfo)
PY

for name in byte_4x3 real_4x3 utm23s_8x6 utm18n_7x5 latlong_9x7; do
    gdal_translate -q -of RST "$work/$name.bin" "$here/$name.rst"
done
gdal_translate -q -of GTiff "$work/rgb24_4x3.bin" "$work/rgb24_4x3.tif"
gdal_translate -q -of RST "$work/rgb24_4x3.tif" "$here/rgb24_4x3.rst"
rm -f "$here"/*.aux.xml

# The ascii raster: the documentation file of utm_7x5 with "ascii" as its file type, and the
# values as text in mixed layouts.
sed 's/^file type   : binary/file type   : ascii/' "$here/utm_7x5.rdc" > "$here/ascii_7x5.rdc"
python3 - "$here/utm_7x5.rst" "$here/ascii_7x5.rst" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
values = struct.unpack("<%dh" % (len(data) // 2), data)
with open(sys.argv[2], "w", newline="") as out:
    for y in range(5):
        row = values[y * 7:(y + 1) * 7]
        if y % 2 == 0:
            out.write("".join(f"{v}\r\n" for v in row))   # one per line
        else:
            out.write("  ".join(str(v) for v in row) + "\n")  # a row to a line
PY
