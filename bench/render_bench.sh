#!/usr/bin/env bash
# Times `kartiva-cli render` on an 8000 x 8000 raster against `gdaldem color-relief` with the
# same two-color ramp, and against two plain copies of the data file. `cp` (GNU coreutils 9)
# copies with copy_file_range, or a reflink where the file system has them: the kernel copies
# the pages and no byte passes through user space, a floor no program that reads its input can
# reach. `dd bs=256K` reads every block into user space and writes it out again, as a renderer
# must (in blocks of 256 KiB: writes of 1 MiB and more cost several times more in the kernel
# on the test machine). Prints the median of several alternating runs, the ratios against each floor and the
# peak memory of each. TYPE is the data type of the raster: integer (int16, the default) or real
# (float32).
#   bench/render_bench.sh [build dir] [size] [runs] [type]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
size=${2:-8000}
runs=${3:-5}
type=${4:-integer}
cli=$build/cli/kartiva-cli
command -v gdaldem >/dev/null || { echo "gdaldem is missing: apt-get install gdal-bin" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/make_raster.py" "$work" "$size" "$type"
# The raster is written out to the disk first: cp would otherwise wait for its dirty pages to be
# written back before copying them, which times the disk instead of the copy.
sync

measure() { # label command...: appends "seconds peak_kib" to $work/label
    local label=$1; shift
    # Each command starts with nothing left to write back from the one before, and after a
    # pause: on the test machine a command that followed another large write at once was at
    # times several times slower, whichever command it was.
    sync
    sleep 1
    /usr/bin/time -f "%e %M" -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/t" >> "$work/$label"
}

for _ in $(seq "$runs"); do
    measure copy cp "$work/dem.rst" "$work/copy.rst"
    rm -f "$work/copy.rst"
    measure dd dd if="$work/dem.rst" of="$work/copy.rst" bs=256K status=none
    rm -f "$work/copy.rst"
    measure kartiva "$cli" render "$work/dem.rdc" --from '#FFFFFF' --to '#000000'
    rm -f "$work"/dem001.bmp "$work"/dem001.bpw
    measure gdaldem gdaldem color-relief -q -of BMP "$work/dem.rst" "$work/ramp.txt" "$work/gdal.bmp"
    rm -f "$work/gdal.bmp"
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for label in kartiva gdaldem copy dd; do
    t=$(cut -d' ' -f1 "$work/$label" | median)
    m=$(cut -d' ' -f2 "$work/$label" | sort -n | tail -1)
    printf '%-8s median %6.3f s   peak %7.1f MiB\n' "$label" "$t" "$(echo "$m / 1024" | bc -l)"
    eval "t_$label=$t"
done
printf 'gdaldem / kartiva: %.1fx faster   kartiva / copy (cp): %.2fx   kartiva / copy (dd): %.2fx\n' \
    "$(echo "$t_gdaldem / $t_kartiva" | bc -l)" "$(echo "$t_kartiva / $t_copy" | bc -l)" \
    "$(echo "$t_kartiva / $t_dd" | bc -l)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
