#!/usr/bin/env bash
# Builds the library that the Windows programs link and that Debian has no MinGW-w64 build of,
# GMP with its C++ interface, from Debian's source package (apt-get source; setup.sh adds the
# deb-src entry), as a static library for x86_64-w64-mingw32 in build-windows/deps,
# where cmake/mingw-w64-x86_64.cmake finds them. A library already built from the same source
# version with the same compiler is kept, and a copy of each build is kept in the user's cache
# folder (KARTIVA_CACHE, else ~/.cache/kartiva), so that another clone or a clean build folder
# unpacks it instead of building it again, as ccache does for the compiles.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build-windows/deps
work=$root/build-windows/deps-src
jobs=$(nproc)
host=x86_64-w64-mingw32
cache=${KARTIVA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kartiva}/windows-deps
mkdir -p "$deps" "$work" "$cache"
. scripts/compiler_cache.sh

cc=$host-gcc-posix
cxx=$host-g++-posix
if command -v ccache >/dev/null; then
    cc="ccache $cc"
    cxx="ccache $cxx"
fi

# The source version that apt would fetch for a package, and the compiler, which name a build.
compiler=$($host-gcc-posix -dumpfullversion)
source_version() { echo "$(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | head -n1) gcc $compiler"; }

# Unpacks the cached build of $1 (a tar of what it installs, relative to $deps) into $deps, with
# the pkg-config files pointed at this folder; false when there is none.
unpack() {
    local archive=$cache/$1.tar
    [ -f "$archive" ] || return 1
    tar -C "$deps" -xf "$archive"
    sed -i "s|^prefix=.*|prefix=$deps|" "$deps"/lib/pkgconfig/*.pc
}

# Keeps what the build of $1 installed into the staging folder $2 in the cache, and unpacks it.
keep() {
    local name=$1 stage=$2
    tar -C "$stage$deps" -cf "$cache/$name.tar.part" . && mv "$cache/$name.tar.part" "$cache/$name.tar"
    rm -rf "$stage"
    unpack "$name"
}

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
gmp_name=gmp-$(echo "$gmp_version" | tr -c 'A-Za-z0-9.+\n' _)
if [ "$(cat "$deps/.gmp" 2>/dev/null)" != "$gmp_version" ] && ! unpack "$gmp_name"; then
    echo "== GMP $gmp_version for $host"
    src=$(fetch gmp "${gmp_version%% *}")
    # Debian's source has no manual (doc/) and its patch takes it out of Makefile.am for
    # autoreconf to apply; the generated files are edited the same way here instead, and leave
    # out the tests, demos and tuning programs, which are not installed.
    sed -i 's| doc/Makefile||' "$src/configure"
    sed -i 's|^SUBDIRS = .*|SUBDIRS = mpn mpz mpq mpf printf scanf rand cxx|' "$src/Makefile.in"
    rm -rf "$work/gmp-build" && mkdir -p "$work/gmp-build"
    # Portable C instead of GMP's assembly: quicker to build, and Kartiva's rationals are small.
    # The configure script runs a third quicker in dash than in bash.
    (cd "$work/gmp-build" &&
        CONFIG_SHELL=/bin/dash dash "$src/configure" -q --host=$host --prefix="$deps" --enable-cxx --enable-static --disable-shared \
            --disable-assembly CC="$cc" CXX="$cxx" CFLAGS=-O2 CXXFLAGS=-O2 >/dev/null &&
        make -s -j "$jobs" >/dev/null && make -s install DESTDIR="$work/gmp-stage" >/dev/null)
    keep "$gmp_name" "$work/gmp-stage"
fi
echo "$gmp_version" >"$deps/.gmp"

# Highway is used as headers only (platform/vector_target.cpp chooses the target): the build
# machine's copy of them (libhwy-dev) serves the Windows build too.
# Their times are kept, so that a build made before does not compile every file that includes
# them again.
rm -rf "$deps/include/hwy" "$deps/.highway"
mkdir -p "$deps/include"
cp -r --preserve=timestamps /usr/include/hwy "$deps/include/"
