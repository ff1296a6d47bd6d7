# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# libraries of libc6-arm64-cross; programs and tests run under qemu-aarch64 (qemu-user):
#   cmake -S . -B build-aarch64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake -DKARTIVA_BUILD_APP=OFF
#   ctest --test-dir build-aarch64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The C library is in the cross sysroot; the libraries of Debian's arm64 packages (libgmp-dev:arm64,
# libhwy-dev:arm64, installed beside the build machine's own) are in /usr/lib/aarch64-linux-gnu.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages of the build machine (CLI11) are found there too.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# CTest and the discovery of GoogleTest cases run the programs through the emulator, with the C
# library of Debian's arm64 packages (libc6:arm64) and its loader in /lib. The loader and the C
# library must come from the same package: the cross sysroot's loader with the arm64 package's
# libc.so.6 disagree on the loader's own structures, and the first thread a program starts then
# walks a broken list for ever.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
