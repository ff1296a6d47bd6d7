#!/usr/bin/env bash
# The Windows half of the test run: cross-builds kartiva-cli.exe, the window kartiva.exe and the
# core tests with MinGW-w64 into build-windows/ and runs them under Wine (in
# build-windows/wine-prefix), the command-line cases and the window's images (the window driven
# with xdotool on a virtual display) compared byte for byte with the Linux kartiva-cli of the
# build folder given (build/ by default), which must be built already.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
linux_build=$(cd "${1:-build}" && pwd)

echo "== Windows: cross-build with MinGW-w64 and test under Wine"
bash scripts/windows_deps.sh
. scripts/compiler_cache.sh
# No debug information: it would make each test program some tens of megabytes to link.
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DKARTIVA_BUILD_APP=OFF -DKARTIVA_LINUX_CLI="$linux_build/cli/kartiva-cli" "${compiler_cache[@]}" >/dev/null
cmake --build build-windows -j "$jobs"
export WINEPREFIX=$root/build-windows/wine-prefix
# The prefix is made once, before the tests start Wine side by side, and one Wine server serves
# every test, from here to the end of this script: a program that starts while the server of the
# one before is shutting down can fail to start at all. A server that stays (-p) never ends by
# itself while Wine's own services run, so it is ended here; one left by an earlier run that was
# stopped goes first.
scripts/wine-run.sh cmd /c exit 0 >/dev/null 2>&1
WINEDEBUG=-all wineserver -k 2>/dev/null || [ $? -eq 1 ] # 1: no server was running
WINEDEBUG=-all wineserver -p
trap 'WINEDEBUG=-all wineserver -k' EXIT
# Wine's own services start with the first program under a new server and would keep its output
# open, so that CTest would wait for them: they are started here instead, with none.
scripts/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 </dev/null
# A test that fails is run once more: now and then Wine fails to start a program at all (no
# output, a failure within a fraction of a second), seen once in about a hundred starts while
# another Wine ran on the machine. A test that fails twice fails the run, and a failed first
# attempt stays in the log.
ctest --test-dir build-windows --output-on-failure -j "$jobs" --repeat until-pass:2
