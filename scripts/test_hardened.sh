#!/usr/bin/env bash
# The hardened half of the test run:
#   1. no program code hands anything to a shell or starts another program;
#   2. the core and its tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan), every test run under them. The libraries are compiled at -O1, where the
#      tests spend their time, the tests themselves at -O0, which compiles quickest;
#   3. in the same build and the same CTest run, every fuzz target with a plain main
#      (fuzz/replay_main.cpp) replays its seed corpus fuzz/corpus/<name>/ once, and its kept
#      findings fuzz/regressions/<name>/ where such a folder exists:
#      a quick regression run, not a fuzzing session (fuzz/README.md has those). Each target's
#      dictionary fuzz/<name>.dict is checked as libFuzzer reads it, so that a dictionary it
#      cannot parse fails here rather than at the start of a fuzzing session.
# Ends with "hardened: N passed, M failed" and a non-zero status when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
. scripts/compiler_cache.sh
passed=0
failed=0
failures=()

pass() { passed=$((passed + $1)); }
fail() { failed=$((failed + $1)); failures+=("$2"); }

echo "== hardened: no shell or child process in the program code"
shell_calls=$(grep -rnE '\b(system|popen|execl|execlp|execle|execv|execvp|execvpe|posix_spawnp?|wordexp)[[:space:]]*\(|QProcess' \
    --include='*.cpp' --include='*.h' platform raster overlay cli app 2>/dev/null || true)
if [ -n "$shell_calls" ]; then
    echo "$shell_calls"
    fail 1 "shell or child process call in the program code"
else
    pass 1
fi

echo "== hardened: build with AddressSanitizer and UndefinedBehaviorSanitizer, tests and fuzz corpora"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
        -DKARTIVA_TEST_FLAGS=-O0 -DKARTIVA_TEST_WHOLE_PROGRAMS=ON -DKARTIVA_SANITIZE=ON -DKARTIVA_FUZZ_REPLAY=ON -DKARTIVA_BUILD_APP=OFF -DKARTIVA_LINKER=gold "${compiler_cache[@]}" >/dev/null &&
    cmake --build build-asan -j "$jobs"; then
    # LeakSanitizer cannot run where the process may not be traced (some containers); then
    # leaks go unchecked and everything else still runs.
    leaks=1
    if build-asan/cli/kartiva-cli --help 2>&1 | grep -q "LeakSanitizer has encountered a fatal error"; then
        echo "note: LeakSanitizer cannot run in this environment (ptrace refused); leak checks are off"
        leaks=0
    fi
    export ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # TextFileTest.TooManyOpenFiles uses up every file descriptor in a child process, and the
    # sanitizer runtime needs a pipe for its own checks there; it runs in the plain build. The
    # test programs run whole (a start under the sanitizers is dear), so it is left out by
    # GoogleTest's filter.
    ctest_log=$(mktemp)
    GTEST_FILTER=-TextFileTest.TooManyOpenFiles ctest --test-dir build-asan --output-on-failure -j "$jobs" 2>&1 | tee "$ctest_log"
    summary=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$ctest_log" | tail -1)
    rm -f "$ctest_log"
    if [ -z "$summary" ]; then
        fail 1 "sanitizer test run did not finish"
    else
        total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
        bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
        pass $((total - bad))
        [ "$bad" -eq 0 ] || fail "$bad" "$bad sanitizer test(s)"
    fi
else
    fail 1 "sanitizer build"
fi

for f in "${failures[@]}"; do
    echo "failed: $f"
done
echo "hardened: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
