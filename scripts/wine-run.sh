#!/usr/bin/env bash
# Runs a Windows program under Wine, in the prefix WINEPREFIX or else in wine-prefix/ beside the
# build folder's CMakeCache.txt (found upwards from the current folder), created on first use.
# Wine's own messages are silenced; the program's exit status is passed on.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
    dir=$PWD
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    [ -f "$dir/CMakeCache.txt" ] || dir=$PWD
    export WINEPREFIX="$dir/wine-prefix"
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # One program creating the prefix at a time; the others wait for it.
    flock "$WINEPREFIX/.lock" bash -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1; wineserver -w'
fi
exec wine "$@"
