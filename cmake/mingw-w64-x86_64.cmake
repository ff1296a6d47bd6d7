# Cross-builds Kartiva for 64-bit Windows with Debian's MinGW-w64 compilers (the posix thread
# model, which std::thread needs), and runs the programs it builds under Wine:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# MinGW-w64's own libraries, and GMP as scripts/windows_deps.sh builds it (Debian has no MinGW-w64
# build of it) with Highway's headers beside it, found through their pkg-config files and folders.
if(DEFINED ENV{KARTIVA_WINDOWS_DEPS})
    set(KARTIVA_WINDOWS_DEPS $ENV{KARTIVA_WINDOWS_DEPS})
else()
    get_filename_component(KARTIVA_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${KARTIVA_WINDOWS_DEPS})
set(ENV{PKG_CONFIG_LIBDIR} ${KARTIVA_WINDOWS_DEPS}/lib/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry the C++ runtime and the thread library inside, so that they run from any
# folder of any Windows machine without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# GCC does not align the stack to 32 or 64 bytes on 64-bit Windows, so a vector register that it
# keeps on the stack in an AVX function may lie off the alignment that vmovaps needs; the
# assembler writes every such move as its unaligned twin, which costs nothing on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Tests and the build steps that run a program run it under Wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
