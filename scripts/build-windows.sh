#!/usr/bin/env bash
# Builds the Windows installer, build-windows/Kartiva-VERSION-win64.exe: the packages it needs
# (setup.sh), GMP and Highway's headers for MinGW-w64 (windows_deps.sh), the cross build, and CPack's NSIS
# installer. Then it checks the installer under Wine (tests/package/windows_installer_test.sh):
# a silent install, the installed kartiva-cli.exe on the installed samples, the installed window
# kartiva.exe opening a raster given as its argument, the .rdc file type, a silent uninstall.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/setup.sh
bash scripts/windows_deps.sh
. scripts/compiler_cache.sh
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DKARTIVA_BUILD_APP=OFF "${compiler_cache[@]}" >/dev/null
cmake --build build-windows -j "$jobs"
(cd build-windows && cpack -G NSIS >/dev/null)
version=$(sed -n 's/^project(Kartiva VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
installer=$root/build-windows/Kartiva-$version-win64.exe
echo "$installer"
bash tests/package/windows_installer_test.sh "$installer" samples
