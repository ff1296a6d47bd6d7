#!/usr/bin/env bash
# Sets up, builds and runs every test, in phases that each print their name first and their times
# last:
#   setup     the Debian packages (scripts/setup.sh);
#   build     the main build (build/): program, window, CLI, tests and the bench programs, so that
#             they keep building; the libraries with line tables only (-g1), the tests at -O1
#             without debug information, which compile in about half the time; linked with gold,
#             as are the sanitizer and ARM builds;
#   test      its tests under CTest: core, window, command line and package;
#   hardened  scripts/test_hardened.sh: no shell calls in the program code, then the core and its
#             tests built with AddressSanitizer and UndefinedBehaviorSanitizer, every test and a
#             replay of every fuzz corpus run under them;
#   windows   scripts/test_windows.sh: kartiva-cli.exe and the core tests cross-built with MinGW-w64
#             (GMP and Highway from Debian's sources, scripts/windows_deps.sh) and run under Wine,
#             the images compared with the Linux CLI's;
#   aarch64 and installer, side by side:
#             scripts/test_aarch64.sh: the core and the CLI cross-built for 64-bit ARM, the core
#             tests and a rendering and an overlay run under qemu, the images compared with this
#             machine's; and scripts/build-windows.sh: the Windows installer made with CPack and
#             NSIS, installed, used and uninstalled silently under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
. scripts/phase.sh
. scripts/compiler_cache.sh

phase setup scripts/setup.sh

main_build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
        -DKARTIVA_BUILD_BENCH=ON -DKARTIVA_TEST_FLAGS="-g0 -O1" -DKARTIVA_LINKER=gold "${compiler_cache[@]}"
    cmake --build build -j "$jobs"
}
phase build main_build
phase test env QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"

# Run through bash, so that a lost execute bit cannot skip a half.
phase hardened bash scripts/test_hardened.sh
phase windows bash scripts/test_windows.sh build
# The installer mostly waits on Wine, the ARM phase keeps both processors busy: they run side by
# side, the installer's output shown once both have ended, and the phase fails if either does.
installer_beside_aarch64() {
    local log status=0 installer_status=0
    log=$(mktemp)
    bash scripts/build-windows.sh >"$log" 2>&1 &
    local installer=$!
    bash scripts/test_aarch64.sh || status=$?
    wait "$installer" || installer_status=$?
    [ "$status" -ne 0 ] || status=$installer_status
    echo "== installer (run beside aarch64)"
    cat "$log"
    rm -f "$log"
    return "$status"
}
phase "aarch64 and installer" installer_beside_aarch64
