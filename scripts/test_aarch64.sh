#!/usr/bin/env bash
# The core and the CLI cross-built for 64-bit ARM (cmake/aarch64-linux-gnu.cmake, build-aarch64,
# without the window), then under qemu-aarch64: every core test, and one rendering and overlay by
# the CLI whose images must equal, byte for byte, those of this machine's build (build/, made
# first by scripts/test.sh). The label tests skip under qemu when the sysroot lacks the font
# libraries, and say so.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
. scripts/compiler_cache.sh

cmake -S . -B build-aarch64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG" -DKARTIVA_BUILD_APP=OFF -DKARTIVA_TEST_FLAGS="-g0 -O1" \
    -DKARTIVA_TEST_WHOLE_PROGRAMS=ON -DKARTIVA_LINKER=gold "${compiler_cache[@]}" >/dev/null
cmake --build build-aarch64 -j "$jobs"
# The CLI's end-to-end script runs the program directly, which this machine cannot; the
# comparison below runs it through the emulator instead.
ctest --test-dir build-aarch64 --output-on-failure -j "$jobs" -E '^cli_'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for arch in x86-64 aarch64; do
    mkdir "$work/$arch"
    cp samples/pendiente.rdc samples/pendiente.rst samples/estaciones.txt "$work/$arch/"
done
build/cli/kartiva-cli render "$work/x86-64/pendiente.rdc" >/dev/null
build/cli/kartiva-cli overlay "$work/x86-64/pendiente.rdc" "$work/x86-64/estaciones.txt" --shape Circulo --size 5 >/dev/null
qemu-aarch64 -L / build-aarch64/cli/kartiva-cli render "$work/aarch64/pendiente.rdc" >/dev/null
qemu-aarch64 -L / build-aarch64/cli/kartiva-cli overlay "$work/aarch64/pendiente.rdc" \
    "$work/aarch64/estaciones.txt" --shape Circulo --size 5 >/dev/null
for image in pendiente001.bmp pendiente002.bmp; do
    if ! cmp "$work/x86-64/$image" "$work/aarch64/$image"; then
        echo "aarch64: $image differs from the x86-64 one"
        exit 1
    fi
done
echo "aarch64: the rendering and the overlay are byte-identical to the x86-64 ones"
