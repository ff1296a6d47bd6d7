#!/usr/bin/env bash
# Builds the libraries that the Windows programs link and that Debian has no MinGW-w64 build of,
# GMP with its C++ interface and Highway, from Debian's source packages (apt-get source; setup.sh
# adds the deb-src entry), as static libraries for x86_64-w64-mingw32 in build-windows/deps,
# where cmake/mingw-w64-x86_64.cmake finds them. A library already built from the same source
# version is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build-windows/deps
work=$root/build-windows/deps-src
jobs=$(nproc)
host=x86_64-w64-mingw32
mkdir -p "$deps" "$work"

cc=$host-gcc-posix
cxx=$host-g++-posix
if command -v ccache >/dev/null; then
    cc="ccache $cc"
    cxx="ccache $cxx"
fi

# The source version that apt would fetch for a package, as apt-get source names its folder.
source_version() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | head -n1; }

# Fetches and unpacks the source of $1 into $work, and prints its folder.
fetch() {
    local package=$1 version=$2 upstream
    upstream=${version#*:}
    upstream=${upstream%-*}
    local dir=$work/$package-${upstream%+dfsg*}
    if [ ! -d "$dir" ]; then
        rm -rf "$work/fetch" && mkdir -p "$work/fetch"
        (cd "$work/fetch" && apt-get source -qq "$package=$version" >/dev/null 2>&1)
        mv "$(find "$work/fetch" -mindepth 1 -maxdepth 1 -type d | head -n1)" "$dir"
        rm -rf "$work/fetch"
    fi
    echo "$dir"
}

gmp_version=$(source_version gmp)
if [ "$(cat "$deps/.gmp" 2>/dev/null)" != "$gmp_version" ]; then
    echo "== GMP $gmp_version for $host"
    src=$(fetch gmp "$gmp_version")
    # Debian's source has no manual (doc/) and its patch takes it out of Makefile.am for
    # autoreconf to apply; the generated files are edited the same way here instead, and leave
    # out the tests, demos and tuning programs, which are not installed.
    sed -i 's| doc/Makefile||' "$src/configure"
    sed -i 's|^SUBDIRS = .*|SUBDIRS = mpn mpz mpq mpf printf scanf rand cxx|' "$src/Makefile.in"
    rm -rf "$work/gmp-build" && mkdir -p "$work/gmp-build"
    # Portable C instead of GMP's assembly: quicker to build, and Kartiva's rationals are small.
    (cd "$work/gmp-build" &&
        "$src/configure" -q --host=$host --prefix="$deps" --enable-cxx --enable-static --disable-shared \
            --disable-assembly CC="$cc" CXX="$cxx" CFLAGS=-O2 CXXFLAGS=-O2 >/dev/null &&
        make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
    echo "$gmp_version" >"$deps/.gmp"
fi

hwy_version=$(source_version highway)
if [ "$(cat "$deps/.highway" 2>/dev/null)" != "$hwy_version" ]; then
    echo "== Highway $hwy_version for $host"
    src=$(fetch highway "$hwy_version")
    rm -rf "$work/hwy-build"
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$src" -B "$work/hwy-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF \
        -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DHWY_WARNINGS_ARE_ERRORS=OFF "${launcher[@]}" >/dev/null
    cmake --build "$work/hwy-build" -j "$jobs" >/dev/null
    cmake --install "$work/hwy-build" >/dev/null
    echo "$hwy_version" >"$deps/.highway"
fi
