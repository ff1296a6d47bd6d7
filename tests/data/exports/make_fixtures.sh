#!/usr/bin/env bash
# Makes the points files of this folder as the programs that export them write them, each beside
# a twin in plain UTF-8 that holds the same points and labels and must draw the same image:
#   estaciones_utf8.txt            the twin of the three below: labels with “ ” – € ‹ › • … and ñ,
#                                  numbers with a decimal comma, as a Spanish spreadsheet has them
#   estaciones_unicode.txt         Excel's "Unicode Text": UTF-16LE with a byte-order mark, CRLF
#   estaciones_unicode_be.txt      the same text in UTF-16BE with its byte-order mark
#   estaciones_1252.txt            Excel's "Text (Tab delimited)": Windows-1252, CRLF
#   pozos_gdal.txt                 GDAL's CSV writer (as QGIS exports) with a tab as separator:
#                                  labels that hold a quote, a tab or look like a number are quoted
#   pozos_utf8.txt                 its twin, the labels as they are drawn (the tab as a blank)
# Run from anywhere: bash tests/data/exports/make_fixtures.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'Y\tX\tEstación\r\n12,5\t8\t“Alta”\r\n40\t20,25\tCota – 1200\r\n70\t35\t€ 5\r\n95\t50\t‹a› • b…\r\n20\t45\tPeña\r\n' \
    > "$work/estaciones.txt"
tr -d '\r' < "$work/estaciones.txt" > "$here/estaciones_utf8.txt"
{ printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE "$work/estaciones.txt"; } > "$here/estaciones_unicode.txt"
{ printf '\xFE\xFF'; iconv -f UTF-8 -t UTF-16BE "$work/estaciones.txt"; } > "$here/estaciones_unicode_be.txt"
iconv -f UTF-8 -t WINDOWS-1252 "$work/estaciones.txt" > "$here/estaciones_1252.txt"

cat > "$work/pozos.geojson" <<'JSON'
{"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"nombre": "Pozo \"La Peña\""}, "geometry": {"type": "Point", "coordinates": [12.5, 8]}},
{"type": "Feature", "properties": {"nombre": "Río\tSeco"}, "geometry": {"type": "Point", "coordinates": [40, 20]}},
{"type": "Feature", "properties": {"nombre": "1234"}, "geometry": {"type": "Point", "coordinates": [70, 35]}},
{"type": "Feature", "properties": {"nombre": "Sur"}, "geometry": {"type": "Point", "coordinates": [95, 50]}}
]}
JSON
ogr2ogr -f CSV -lco SEPARATOR=TAB -lco GEOMETRY=AS_XY "$work/pozos.csv" "$work/pozos.geojson"
cp "$work/pozos.csv" "$here/pozos_gdal.txt"
printf 'X\tY\tnombre\n12.5\t8.0\tPozo "La Peña"\n40\t20\tRío Seco\n70\t35\t1234\n95\t50\tSur\n' > "$here/pozos_utf8.txt"
