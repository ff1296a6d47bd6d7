#!/usr/bin/env bash
# End-to-end checks of kartiva-cli on a copy of the bundled samples: render, then overlays that
# build on one another, and the exit status and message of failures.
#   KARTIVA_CLI=path/to/kartiva-cli cli_test.sh SAMPLES_DIR
set -u
cli=${KARTIVA_CLI:?}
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
check "a bad field exits 1 with its message" [ $rc -eq 1 -a "$err" = "'abc' is not a valid floating point value." ]
check "a failed overlay writes nothing" [ ! -e "$work/valle005.bmp" ]

mkdir "$work/-dash dir ñ"
cp "$work/valle.rdc" "$work/valle.rst" "$work/-dash dir ñ/"
out=$("$cli" render -- "$work/-dash dir ñ/valle.rdc")
check "paths with a leading dash, blanks and non-ASCII bytes" [ "$out" = "$work/-dash dir ñ/valle001.bmp" -a -s "$out" ]

echo "cli: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
