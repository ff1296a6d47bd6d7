# Sourced by the build scripts, from the top of the tree. When ccache is installed (setup.sh
# installs it), every compile goes through it, and `compiler_cache` holds the CMake arguments that
# say so. The cache is the user's (~/.cache/ccache), shared by every checkout: paths under the top
# of the tree are hashed relative to it and the build folder is not hashed, so a fresh clone in
# another folder is served the objects that an earlier run compiled. Compiles that use a
# precompiled header are cached too; the header's own defines and __DATE__ are not used by them.
# ccache hashes every file a compile reads, the precompiled header of GoogleTest (some 90 MB) for
# each test; its inode cache keeps each file's hash, known by its device, inode, size and times,
# from one compile to the next, which takes a build served from the cache from 21 s to 13 s.
compiler_cache=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$PWD
    export CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS=pch_defines,time_macros
    export CCACHE_INODECACHE=1
    compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
