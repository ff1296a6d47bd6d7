#!/usr/bin/env bash
# Times `kartiva-cli render` on an 8000 x 8000 raster against `gdaldem color-relief` with the
# same two-color ramp, and against two plain copies of the data file. `cp` (GNU coreutils 9)
# copies with copy_file_range, or a reflink where the file system has them: the kernel copies
# the pages and no byte passes through user space, a floor no program that reads its input can
# reach. `dd bs=256K` reads every block into user space and writes it out again, as a renderer
# must (in blocks of 256 KiB: writes of 1 MiB and more cost several times more in the kernel
# on the test machine); and `cp` of the 24-bit image a render writes. Prints the median of several
# alternating runs, the ratios against each floor, the median of the ratios to the image copy
# taken within each run, and the peak memory of each. TYPE is the data type of the raster:
# integer (int16, the default) or real (float32). TARGETS lists the vector targets kartiva-cli is
# timed on, side by side, as KARTIVA_CPU takes them ("default" for no cap), e.g.
# "default avx2 scalar". GDALDEM "no" leaves gdaldem out.
#   bench/render_bench.sh [build dir] [size] [runs] [type] [targets] [gdaldem]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
size=${2:-8000}
runs=${3:-5}
type=${4:-integer}
targets=${5:-default}
gdal=${6:-yes}
cli=$build/cli/kartiva-cli
[ "$gdal" = no ] || command -v gdaldem >/dev/null || { echo "gdaldem is missing: apt-get install gdal-bin" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/make_raster.py" "$work" "$size" "$type"
# The image a render writes, copied as the third floor: a render must at least write that many
# bytes, which for int16 cells is half as much again as it reads.
"$cli" render "$work/dem.rdc" >/dev/null
mv "$work/dem001.bmp" "$work/image.bmp"
rm -f "$work/dem001.bpw"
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
    # GNU time's elapsed time has a resolution of 10 ms, too coarse for commands of a tenth of a
    # second: the wall time is bash's clock in microseconds, and GNU time gives the peak memory.
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    local end=$EPOCHREALTIME
    echo "$(echo "$end - $start" | bc -l) $(cat "$work/t")" >> "$work/$label"
}

for _ in $(seq "$runs"); do
    measure copy cp "$work/dem.rst" "$work/copy.rst"
    rm -f "$work/copy.rst"
    measure dd dd if="$work/dem.rst" of="$work/copy.rst" bs=256K status=none
    rm -f "$work/copy.rst"
    measure image cp "$work/image.bmp" "$work/copy.bmp"
    rm -f "$work/copy.bmp"
    for target in $targets; do
        cap=$target; [ "$target" = default ] && cap=
        measure "kartiva-$target" env KARTIVA_CPU="$cap" "$cli" render "$work/dem.rdc" --from '#FFFFFF' --to '#000000'
        rm -f "$work"/dem001.bmp "$work"/dem001.bpw
    done
    if [ "$gdal" != no ]; then
        measure gdaldem gdaldem color-relief -q -of BMP "$work/dem.rst" "$work/ramp.txt" "$work/gdal.bmp"
        rm -f "$work/gdal.bmp"
    fi
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
labels=()
for target in $targets; do labels+=("kartiva-$target"); done
[ "$gdal" = no ] || labels+=(gdaldem)
for label in "${labels[@]}" copy dd image; do
    t=$(cut -d' ' -f1 "$work/$label" | median)
    m=$(cut -d' ' -f2 "$work/$label" | sort -n | tail -1)
    printf '%-16s median %7.4f s   peak %7.1f MiB\n' "$label" "$t" "$(echo "$m / 1024" | bc -l)"
    declare "t_${label//-/_}=$t"
done
for target in $targets; do
    eval "t=\$t_kartiva_$target"
    [ "$gdal" = no ] || printf '%-8s gdaldem / kartiva: %.1fx faster\n' "$target" "$(echo "$t_gdaldem / $t" | bc -l)"
    printf '%-8s kartiva / copy (cp): %.2fx   kartiva / copy (dd): %.2fx   kartiva / image copy (cp): %.2fx\n' \
        "$target" "$(echo "$t / $t_copy" | bc -l)" "$(echo "$t / $t_dd" | bc -l)" "$(echo "$t / $t_image" | bc -l)"
done
# The same ratio taken within each run, the commands a few seconds apart, and the median of those:
# steadier than the ratio of the medians where the machine's speed drifts from run to run.
for target in $targets; do
    printf '%-8s kartiva / image copy (cp), paired by run: %.2fx\n' "$target" \
        "$(paste -d' ' "$work/kartiva-$target" "$work/image" | awk '{ print $1 / $3 }' | median)"
done
if [ -n "${t_kartiva_scalar:-}" ] && [ -n "${t_kartiva_avx2:-}" ]; then
    printf 'scalar / avx2: %.2fx\n' "$(echo "$t_kartiva_scalar / $t_kartiva_avx2" | bc -l)"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
