#!/usr/bin/env bash
# The hardened half of the test run:
#   1. no program code hands anything to a shell or starts another program;
#   2. the core and its tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan), every test run under them;
#   3. the libFuzzer targets built with clang (build-fuzz-rel), each replaying its seed corpus
#      fuzz/corpus/<name>/ once, and its kept findings fuzz/regressions/<name>/ where such a folder
#      exists: a quick regression run, not a fuzzing session. Each
#      target's dictionary fuzz/<name>.dict is given too, so that a dictionary libFuzzer cannot
#      parse fails here rather than at the start of a fuzzing session.
# Ends with "hardened: N passed, M failed" and a non-zero status when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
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

echo "== hardened: build with AddressSanitizer and UndefinedBehaviorSanitizer"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKARTIVA_SANITIZE=ON -DKARTIVA_BUILD_APP=OFF >/dev/null &&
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
    # sanitizer runtime needs a pipe for its own checks there; it runs in the plain build.
    ctest_log=$(mktemp)
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -E '^TextFileTest\.TooManyOpenFiles$' 2>&1 | tee "$ctest_log"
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

echo "== hardened: fuzz targets replay their corpora"
if ! command -v clang++ >/dev/null; then
    scripts/setup.sh
fi
if cmake -S . -B build-fuzz-rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DKARTIVA_BUILD_FUZZ=ON -DKARTIVA_BUILD_TESTS=OFF -DKARTIVA_BUILD_APP=OFF -DKARTIVA_BUILD_BENCH=OFF >/dev/null &&
    cmake --build build-fuzz-rel -j "$jobs"; then
    export ASAN_OPTIONS="detect_leaks=${leaks:-1}"
    for source in fuzz/*_fuzz.cpp; do
        target=$(basename "$source" .cpp)
        name=${target%_fuzz}
        inputs=()
        for folder in "fuzz/corpus/$name" "fuzz/regressions/$name"; do
            [ -d "$folder" ] || continue
            while IFS= read -r -d '' file; do inputs+=("$file"); done < <(find "$folder" -type f -print0 | sort -z)
        done
        if [ ${#inputs[@]} -eq 0 ]; then
            echo "$target: no corpus"
            fail 1 "$target has no seed corpus"
            continue
        fi
        dict=()
        [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
        log=$(mktemp)
        # Given files, libFuzzer runs each once and stops at the first that fails.
        if "build-fuzz-rel/fuzz/$target" "${dict[@]}" -timeout=60 -rss_limit_mb=4096 "${inputs[@]}" >"$log" 2>&1; then
            echo "$target: ${#inputs[@]} inputs replayed"
            pass 1
        else
            tail -n 40 "$log"
            fail 1 "$target on its corpus"
        fi
        rm -f "$log"
    done
else
    fail 1 "fuzz build"
fi

for f in "${failures[@]}"; do
    echo "failed: $f"
done
echo "hardened: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
