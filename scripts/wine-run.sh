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
    # One program creating the prefix at a time; the others wait for it. A new prefix takes Wine
    # about 15 s to set up and a copy under a second, so a pristine one is kept for each Wine
    # version in the user's cache folder (KARTIVA_CACHE, else ~/.cache/kartiva), as the Windows
    # libraries are (windows_deps.sh), and copied from there into each new prefix.
    cache=${KARTIVA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kartiva}
    export pristine="$cache/wine-prefix-$(wine --version | tr -c 'A-Za-z0-9.\n-' _)-$WINEARCH"
    flock "$WINEPREFIX/.lock" bash -c '
        [ -f "$WINEPREFIX/system.reg" ] && exit 0
        if [ -f "$pristine/system.reg" ]; then
            # A copy cut short is not taken for a prefix by the next program.
            cp -a "$pristine/." "$WINEPREFIX/" || { rm -f "$WINEPREFIX/system.reg"; exit 1; }
            exit 0
        fi
        wineboot --init >/dev/null 2>&1
        wineserver -w
        # Kept whole or not at all: copied beside its place, then renamed into it.
        mkdir -p "$(dirname "$pristine")" && keep=$(mktemp -d "$pristine.XXXXXX") || exit 0
        cp -a "$WINEPREFIX/." "$keep/" && rm -f "$keep/.lock" && mv -T "$keep" "$pristine" 2>/dev/null || rm -rf "$keep"'
fi
exec wine "$@"
