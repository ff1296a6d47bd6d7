#!/usr/bin/env bash
# Times the window opening an 8000 x 8000 raster on a virtual display (Xvfb, 1024 x 768, openbox)
# against `kartiva-cli render` on the same raster: from the chosen file to the final image in the
# view, and the window's peak resident memory. Prints the medians, the ratio and the peak.
#   bench/window_bench.sh [build dir] [size] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
size=${2:-8000}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_raster.py" "$work" "$size"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/t" "$build/cli/kartiva-cli" render "$work/dem.rdc" >/dev/null
    cat "$work/t" >> "$work/cli"
    rm -f "$work"/dem001.*
    "$here/../tests/app/under_x11.sh" openbox "$build/bench/window_timing" "$work/dem.rdc" 2>/dev/null | tail -1 >> "$work/window"
    rm -f "$work"/dem001.*
done
t_cli=$(cut -d' ' -f1 "$work/cli" | median)
t_win=$(cut -d' ' -f1 "$work/window" | median)
m_cli=$(cut -d' ' -f2 "$work/cli" | sort -n | tail -1)
m_win=$(cut -d' ' -f2 "$work/window" | sort -n | tail -1)
printf 'kartiva-cli render  median %6.3f s   peak %6.1f MiB\n' "$t_cli" "$(echo "$m_cli / 1024" | bc -l)"
printf 'window              median %6.3f s   peak %6.1f MiB\n' "$t_win" "$(echo "$m_win / 1024" | bc -l)"
printf 'window / kartiva-cli render: %.2fx\n' "$(echo "$t_win / $t_cli" | bc -l)"
