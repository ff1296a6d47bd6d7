#!/usr/bin/env bash
# Sets up, builds and runs every test: the core, window, command-line and package tests under
# CTest, then the core tests and the command line cross-built for Windows and run under Wine, then
# the same core tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then one replay
# of every fuzz corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/setup.sh

echo "== build and test (the bench programs are built too, so that they keep building)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARTIVA_BUILD_BENCH=ON
cmake --build build -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"

# The Windows programs, cross-built and tested under Wine against the Linux build above.
bash scripts/test_windows.sh build

# Run through bash, so that a lost execute bit cannot skip the hardened half.
bash scripts/test_hardened.sh
