#!/usr/bin/env bash
# Times kartiva-cli overlay against the copy floor (reading the points file and copying the
# image, which any overlay must at least do) and against a numpy + Pillow script drawing the same
# markers: random points as "Cuadrado" of size 5 onto a square image of 32 bits per pixel, or of
# 24, the kind that Kartiva itself writes.
# `cat` (GNU coreutils 9) copies with copy_file_range, so the kernel moves the bytes and none
# pass through user space; the second floor copies the image with `dd bs=256K`, reading every
# block into user space and writing it out again, as an overlay must (in blocks of 256 KiB:
# writes of 1 MiB and more cost several times more in the kernel on the test machine).
#
# usage: bench/overlay_bench.sh [KARTIVA_CLI] [RUNS] [SIZE] [POINTS] [PILLOW] [BITS] [TARGETS]
#   KARTIVA_CLI  defaults to build/cli/kartiva-cli of this tree
#   RUNS         alternating runs of each (default 5); the medians are compared
#   SIZE         width and height of the image (default 8000)
#   POINTS       number of points (default 1000000)
#   PILLOW       "no" leaves out the numpy + Pillow runs (they take minutes on large cases)
#   BITS         bits per pixel of the image: 32 (default) or 24
#   TARGETS      vector targets to time kartiva-cli on, side by side, as KARTIVA_CPU takes them
#                ("default" for no cap; the default), e.g. "default avx2 scalar"
# The cases of the closing figures: 8000 1000000, 8000 10000000, 23000 1000000.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/cli/kartiva-cli}
runs=${2:-5}
size=${3:-8000}
points=${4:-1000000}
pillow=${5:-yes}
bits=${6:-32}
targets=${7:-default}
py=/usr/bin/python3
gnu_time=/usr/bin/time

[ -x "$cli" ] || { echo "kartiva-cli not found at $cli (build it first)" >&2; exit 1; }
[ -x "$gnu_time" ] || { echo "GNU time missing: apt-get install time" >&2; exit 1; }
[ "$bits" = 32 ] || [ "$bits" = 24 ] || { echo "BITS must be 32 or 24" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kartiva-overlay-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A raster of 1 x 1 cells from the origin, so that a point maps straight onto its pixel, and its
# image 001: a BMP of 32 or 24 bits per pixel with a color gradient.
"$py" - "$work" "$size" "$points" "$bits" <<'PY'
import sys
import numpy as np

work, size, count, bits = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
lines = ["file format : IDRISI Raster A.1", "file title  : bench", "data type   : integer",
         "file type   : binary", f"columns     : {size}", f"rows        : {size}",
         "ref. system : plane", "ref. units  : m", "unit dist.  : 1", "min. X      : 0",
         f"max. X      : {size}", "min. Y      : 0", f"max. Y      : {size}",
         "pos'n error : unknown", "resolution  : 1", "min. value  : 0", "max. value  : 1",
         "display min : 0", "display max : 1", "value units : m", "value error : unknown",
         "flag value  : none"]
with open(f"{work}/bench.rdc", "w") as f:
    f.write("\n".join(lines) + "\n")

stride = (size * bits + 31) // 32 * 4
header = bytearray(54)
header[0:2] = b"BM"
header[2:6] = (54 + stride * size).to_bytes(4, "little")
header[10:14] = (54).to_bytes(4, "little")
header[14:18] = (40).to_bytes(4, "little")
header[18:22] = size.to_bytes(4, "little")
header[22:26] = size.to_bytes(4, "little")
header[26:28] = (1).to_bytes(2, "little")
header[28:30] = bits.to_bytes(2, "little")
header[34:38] = (stride * size).to_bytes(4, "little")
ramp = np.arange(size, dtype=np.uint32)
with open(f"{work}/bench001.bmp", "wb") as f:
    f.write(header)
    # Row by row, so that a large image is never held whole here either.
    for y in range(size):
        # Blue across, green down: bytes blue, green, red (and one unused at 32 bits).
        row = ((ramp[y] * 255 // size) << 8 | (ramp * 255 // size)).astype("<u4")
        if bits == 24:
            row = np.zeros(stride, np.uint8)
            row[0:3 * size:3] = ramp * 255 // size
            row[1:3 * size:3] = ramp[y] * 255 // size
        row.tofile(f)

# Points over the whole image and a little beyond its edges, two decimals, tab-ended fields.
rng = np.random.default_rng(20240601)
with open(f"{work}/points.txt", "w") as f:
    f.write("X\tY\t\n")
    for start in range(0, count, 1000000):
        xy = rng.uniform(-10, size + 10, size=(min(1000000, count - start), 2))
        np.savetxt(f, xy, fmt="%.2f", delimiter="\t", newline="\t\n")
PY

# The files are written out to the disk first: cat would otherwise wait for their dirty pages to
# be written back before copying them, which times the disk instead of the copy.
sync

# The test machine is a virtual machine that hands memory left free for a while back to its
# host, and writing into such memory first costs several times more: a plain copy of the image
# took 0.05 s or 0.5 s by turns. Memory of ten times the image (at most half of what is
# available) is written and freed once here, and then each command writes its image into memory
# that the one before it freed a moment ago (the outputs are deleted before each command).
image_bytes=$(stat -c %s "$work/bench001.bmp")
available=$(( $(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) * 1024 ))
prime_bytes=$(( 10 * image_bytes < available / 2 ? 10 * image_bytes : available / 2 ))
"$py" -c 'import sys; m = bytearray(int(sys.argv[1])); m[::4096] = b"\1" * len(range(0, len(m), 4096))' "$prime_bytes"

# Elapsed time is what a user waits for; CPU time (user + system) is steadier on a shared machine.
for target in $targets; do
    declare -a "ours_$target=()" "ours_${target}_cpu=()"
    declare "ours_${target}_rss=0"
done
theirs=() theirs_cpu=() theirs_rss=0
floor=() floor_cpu=() floor_rss=0
dd=() dd_cpu=() dd_rss=0
measure() {  # measure NAME command...: appends to NAME, NAME_cpu and raises NAME_rss (KiB)
    local -n t=$1 c=${1}_cpu r=${1}_rss
    shift
    # Each command starts with nothing left to write back from the one before, and after a
    # pause: on the test machine a command that followed another large write at once was at
    # times several times slower, whichever command it was.
    sync
    sleep 1
    # This machine runs a proactive reclaimer (DAMON pageout) that may drop files left unread
    # for a moment from the page cache; the inputs are read once more, untimed, so that every
    # command starts from the page cache alike.
    cat "$work/points.txt" "$work/bench001.bmp" > /dev/null
    # GNU time's elapsed time has a resolution of 10 ms, too coarse for commands of a tenth of a
    # second: the wall time is bash's clock in microseconds.
    local start=$EPOCHREALTIME
    "$gnu_time" -f "%e %U %S %M" -o "$work/time.txt" "$@" > /dev/null
    local end=$EPOCHREALTIME
    read -r secs user sys kib < "$work/time.txt"
    t+=("$(echo "$end - $start" | bc -l)")
    c+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')")
    (( kib > r )) && r=$kib
    return 0
}
for ((i = 1; i <= runs; i++)); do
    rm -f "$work/bench002.bmp" "$work/copy.bmp"
    measure floor sh -c 'cat "$1" > /dev/null && cat "$2" > "$3"' floor "$work/points.txt" "$work/bench001.bmp" "$work/copy.bmp"
    rm -f "$work/copy.bmp"
    measure dd sh -c 'cat "$1" > /dev/null && dd if="$2" of="$3" bs=256K status=none' dd "$work/points.txt" "$work/bench001.bmp" "$work/copy.bmp"
    # Deleted before the next command like every output (see above): left in place, it made
    # kartiva-cli take 0.45 s instead of 0.09 s on the test machine.
    rm -f "$work/copy.bmp"
    for target in $targets; do
        rm -f "$work/bench002.bmp" "$work/bench002.bpw"
        cap=$target; [ "$target" = default ] && cap=
        measure "ours_$target" env KARTIVA_CPU="$cap" "$cli" overlay "$work/bench.rdc" "$work/points.txt" --on 1 \
            --shape Cuadrado --size 5 --color '#FF0000'
        [ -f "$work/bench002.bmp" ] || { echo "kartiva-cli wrote no image" >&2; exit 1; }
    done
    if [ "$pillow" != no ]; then
        measure theirs "$py" "$here/pillow_overlay.py" "$work/bench001.bmp" "$work/points.txt" "$work/pillow.bmp" 5
        if (( i == 1 )); then
            # Both must have drawn the same picture, or the times compare different work.
            "$py" - "$work/bench002.bmp" "$work/pillow.bmp" <<'PY'
import sys
import numpy as np
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
ours, theirs = (np.asarray(Image.open(p).convert("RGB")) for p in sys.argv[1:3])
if not np.array_equal(ours, theirs):
    sys.exit(f"outputs differ in {np.count_nonzero((ours != theirs).any(axis=2))} pixels")
print("outputs match pixel for pixel")
PY
        fi
        rm -f "$work/pillow.bmp"
    fi
    line="run $i: copy floor ${floor[-1]} s (cpu ${floor_cpu[-1]} s), dd floor ${dd[-1]} s"
    for target in $targets; do
        declare -n t=ours_$target c=ours_${target}_cpu
        line+=", kartiva-cli $target ${t[-1]} s (cpu ${c[-1]} s)"
        unset -n t c
    done
    echo "$line${theirs:+, Pillow ${theirs[-1]} s (cpu ${theirs_cpu[-1]} s)}"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m_floor=$(median "${floor[@]}")
c_floor=$(median "${floor_cpu[@]}")
m_dd=$(median "${dd[@]}")
c_dd=$(median "${dd_cpu[@]}")
image_mib=$(( (54 + size * ((size * bits + 31) / 32 * 4)) / 1048576 ))
echo "image ${size}x${size}x${bits} bits: ${image_mib} MiB; ${points} points, Cuadrado size 5; ${runs} runs each"
echo "median copy floor:  ${m_floor} s elapsed, ${c_floor} s cpu (cat: copy_file_range)"
echo "median dd floor:    ${m_dd} s elapsed, ${c_dd} s cpu (dd bs=256K: through user space)"
for target in $targets; do
    declare -n t=ours_$target c=ours_${target}_cpu r=ours_${target}_rss
    m_ours=$(median "${t[@]}")
    c_ours=$(median "${c[@]}")
    declare "m_ours_$target=$m_ours"
    echo "median kartiva-cli ($target): ${m_ours} s elapsed, ${c_ours} s cpu, peak RSS $((r / 1024)) MiB" \
         "(limit 64 MiB + 16 bytes per point = $(( 64 + points * 16 / 1048576 )) MiB)"
    awk -v f="$m_floor" -v o="$m_ours" -v cf="$c_floor" -v co="$c_ours" -v n="$target" \
        'BEGIN { printf "kartiva-cli (%s) / copy floor: %.2fx elapsed, %.2fx cpu\n", n, o / f, co / cf }'
    awk -v f="$m_dd" -v o="$m_ours" -v cf="$c_dd" -v co="$c_ours" -v n="$target" \
        'BEGIN { printf "kartiva-cli (%s) / dd floor:   %.2fx elapsed, %.2fx cpu\n", n, o / f, co / cf }'
    # The ratio taken within each run, the commands seconds apart, and the median of those:
    # steadier than the ratio of the medians where the machine's speed drifts from run to run.
    paired=()
    for ((i = 0; i < runs; i++)); do paired+=("$(echo "${t[$i]} / ${floor[$i]}" | bc -l)"); done
    printf 'kartiva-cli (%s) / copy floor, paired by run: %.2fx elapsed\n' "$target" "$(median "${paired[@]}")"
    unset -n t c r
done
if [ -n "${m_ours_scalar:-}" ] && [ -n "${m_ours_avx2:-}" ]; then
    awk -v s="$m_ours_scalar" -v a="$m_ours_avx2" 'BEGIN { printf "scalar / avx2: %.2fx elapsed\n", s / a }'
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$pillow" != no ]; then
    m_theirs=$(median "${theirs[@]}")
    c_theirs=$(median "${theirs_cpu[@]}")
    echo "median Pillow:      ${m_theirs} s elapsed, ${c_theirs} s cpu, peak RSS $((theirs_rss / 1024)) MiB"
    for target in $targets; do
        declare -n t=ours_$target
        awk -v a="$m_theirs" -v b="$(median "${t[@]}")" -v n="$target" \
            'BEGIN { printf "kartiva-cli (%s) is %.1fx faster than Pillow elapsed\n", n, a / b }'
        unset -n t
    done
fi
