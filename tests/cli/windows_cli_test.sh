#!/usr/bin/env bash
# kartiva-cli.exe under Wine against the Linux kartiva-cli: every case runs once with each, the
# Windows one in C:\Datos\Montaña of the Wine prefix, the Linux one in a folder of its own, and
# every file that the two leave must be the same byte for byte, as must the exit status and the
# text printed (paths aside, and line ends, which are CR LF on Windows). PROJ is not installed in
# the Wine prefix: where the Linux program writes a coordinate system file (.aux.xml), the Windows
# one writes none and gives the notice of a system it does not know instead. Last, a render
# killed part-way must leave nothing in the folder, and hidden files that no process holds are
# removed by the next writer.
#   KARTIVA_CLI=build/cli/kartiva-cli KARTIVA_CLI_EXE=build-windows/cli/kartiva-cli.exe \
#   KARTIVA_TEST_DATA=tests/data windows_cli_test.sh SAMPLES_DIR
set -u
cli=${KARTIVA_CLI:?}
exe=${KARTIVA_CLI_EXE:?}
data=${KARTIVA_TEST_DATA:?}
samples=${1:?}
here=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=$here/scripts/wine-run.sh

work=$(mktemp -d)
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/../wine-prefix}
"$wine_run" cmd /c exit 0 >/dev/null 2>&1 # makes the prefix when there is none
# One Wine server for all the runs, instead of one started and stopped for each: the one that
# scripts/test_windows.sh keeps, or else one of this script's own, ended with it.
own_server=false
WINEDEBUG=-all wineserver -p 2>/dev/null && own_server=true
win_dir=$WINEPREFIX/drive_c/Datos/Montaña
win_path='C:\Datos\Montaña'
rm -rf "$win_dir"
trap 'rm -rf "$work" "$win_dir"; if $own_server; then WINEDEBUG=-all wineserver -k; fi' EXIT
lin_dir=$work/Montaña
mkdir -p "$win_dir" "$lin_dir"
for dir in "$win_dir" "$lin_dir"; do
    cp "$samples"/valle.rdc "$samples"/valle.rst "$samples"/estaciones.txt "$data"/gdal/*.rdc "$data"/gdal/*.rst "$dir"/
done
printf 'Y\tX\n12\tabc\t\n' | tee "$win_dir/bad.txt" > "$lin_dir/bad.txt"

passed=0
failed=0
check() { # description, then a command that must succeed
    local what=$1; shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}

# Runs one case with both programs. Words of the case that start with @ name files of the folder.
run_case() {
    local lin_args=() win_args=() word
    for word in "$@"; do
        case $word in
        @*) lin_args+=("$lin_dir/${word#@}"); win_args+=("$win_path\\${word#@}") ;;
        *) lin_args+=("$word"); win_args+=("$word") ;;
        esac
    done
    local aux_before
    aux_before=$(cd "$lin_dir" && ls | grep -c '\.aux\.xml$')
    "$cli" "${lin_args[@]}" > "$work/lin.out" 2> "$work/lin.err"
    local lin_rc=$?
    "$wine_run" "$exe" "${win_args[@]}" > "$work/win.out" 2> "$work/win.err"
    local win_rc=$?
    local what="$*"
    check "$what: the same exit status ($lin_rc, $win_rc)" [ "$lin_rc" = "$win_rc" ]
    local notice="desconocido: las imágenes se escriben sin sistema de coordenadas (.aux.xml)"
    for stream in out err; do
        sed "s|$lin_dir/|FOLDER/|g" "$work/lin.$stream" | grep -vF "$notice" > "$work/lin.text"
        tr -d '\r' < "$work/win.$stream" | sed 's|C:\\Datos\\Montaña\\|FOLDER/|g' | grep -vF "$notice" > "$work/win.text"
        check "$what: the same std$stream" cmp -s "$work/lin.text" "$work/win.text" ||
            diff "$work/lin.text" "$work/win.text" >&2
    done
    if [ "$(cd "$lin_dir" && ls | grep -c '\.aux\.xml$')" -gt "$aux_before" ]; then
        check "$what: the notice of a system without PROJ" grep -qF "$notice" "$work/win.err"
    else
        check "$what: the same notices" [ "$(grep -cF "$notice" "$work/lin.err")" = "$(grep -cF "$notice" "$work/win.err")" ]
    fi
    check "$what: the same files but the coordinate systems" \
        diff -q <(cd "$lin_dir" && ls | grep -v '\.aux\.xml$') <(cd "$win_dir" && ls)
    local name
    for name in $(cd "$lin_dir" && ls | grep -v '\.aux\.xml$'); do
        check "$what: $name byte for byte" cmp -s "$lin_dir/$name" "$win_dir/$name"
    done
}

run_case render @valle.rdc
run_case overlay @valle.rdc @estaciones.txt @estaciones.txt --shape Cuadrado --size 3 --color '#FF0000'
run_case overlay @valle.rdc @estaciones.txt --shape circulo --size 5 --labels --on 2
run_case overlay @valle.rdc @estaciones.txt --shape Triangulo --size 8 --color '#00FF80' --labels --no-world-file
run_case render @valle.rdc --from '#0000FF' --to '#FFFF00' --range rdc
for name in ascii_7x5 byte_4x3 rgb24_4x3 utm_7x5; do
    run_case render @$name.rdc
done
run_case render @real_4x3.rdc --range 0:1000 --nodata-color '#FF00FF'
run_case overlay @utm_6x4.rdc @estaciones.txt --geo --on 0
run_case render @missing.rdc
run_case overlay @valle.rdc @bad.txt

# A render killed while it writes leaves neither a half image nor its temporary file. The
# raster is large enough that the render is still writing when it is killed.
rm -f "$win_dir"/*
{
    sed -e 's/^columns .*/columns     : 6000/' -e 's/^rows .*/rows        : 6000/' "$samples/valle.rdc"
} > "$win_dir/big.rdc"
truncate -s $((6000 * 6000 * 2)) "$win_dir/big.rst"
"$wine_run" "$exe" render "$win_path\\big.rdc" > /dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do
    ls -A "$win_dir" | grep -q '^\.kartiva-' && break
    sleep 0.05
done
check "the render writes a temporary file first" bash -c "ls -A '$win_dir' | grep -q '^\.kartiva-'"
kill -KILL $pid
wait $pid 2>/dev/null
for _ in $(seq 50); do
    [ "$(ls -A "$win_dir" | tr '\n' ' ')" = "big.rdc big.rst " ] && break
    sleep 0.1
done
check "a killed render leaves nothing behind ($(ls -A "$win_dir" | tr '\n' ' '))" \
    [ "$(ls -A "$win_dir" | tr '\n' ' ')" = "big.rdc big.rst " ]

# A hidden file that a killed writer or a machine that went down left, and that no process holds,
# is removed by the next writer in the folder.
: > "$win_dir/.kartiva-Left01"
cp "$samples"/valle.rdc "$samples"/valle.rst "$win_dir"/
"$wine_run" "$exe" render "$win_path\\valle.rdc" > /dev/null 2>&1
check "the next writer removes a leftover" [ ! -e "$win_dir/.kartiva-Left01" ]

echo "windows cli: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
