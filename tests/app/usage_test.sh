#!/usr/bin/env bash
# The window program's command line is read before Qt looks for a display: a mistake prints the
# usage and exits with 2, help and the version exit with 0, all with no display at all.
#   usage_test.sh path/to/kartiva
set -uo pipefail
kartiva=$1
failures=0
check() { # name, expected status, expected text on the stream, stream (out|err), arguments...
    local name=$1 status=$2 text=$3 stream=$4
    shift 4
    local out err rc
    out=$(mktemp)
    err=$(mktemp)
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$kartiva" "$@" >"$out" 2>"$err"
    rc=$?
    local file=$out
    [ "$stream" = err ] && file=$err
    if [ $rc -ne "$status" ] || ! grep -qF -- "$text" "$file"; then
        echo "FAIL: $name: status $rc (expected $status)"
        cat "$out" "$err"
        failures=$((failures + 1))
    fi
    rm -f "$out" "$err"
}
check "unknown option" 2 "kartiva: unknown option '--bogus'" err --bogus
check "two files" 2 "kartiva: one file at most" err a.rdc b.rdc
check "bad range" 2 "got '5:1'" err --range 5:1 a.rdc
check "bad color" 2 "expected a color as #RRGGBB" err --nodata-color red
check "usage after a mistake" 2 "Usage: kartiva [OPTIONS] [FILE.rdc]" err --bogus
check "help" 0 "--nodata-color #RRGGBB" out --help
check "version" 0 "kartiva " out --version
[ $failures -eq 0 ] && echo "all usage checks passed"
exit $((failures != 0))
