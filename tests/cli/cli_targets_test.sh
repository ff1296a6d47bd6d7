#!/usr/bin/env bash
# Runs the end-to-end checks of cli_test.sh once with no cap on the vector target and once under
# each KARTIVA_CPU given, and checks that every run wrote the same images, byte for byte.
#   KARTIVA_CLI=... KARTIVA_TEST_DATA=... KARTIVA_VERSION=... cli_targets_test.sh SAMPLES_DIR TARGET...

set -u
here=$(cd "$(dirname "$0")" && pwd)
samples=${1:?}
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
for target in default "$@"; do
    mkdir "$work/$target"
    cap=$target
    [ "$target" = default ] && cap=
    echo "== KARTIVA_CPU=$cap"
    KARTIVA_CPU=$cap KARTIVA_TEST_IMAGES="$work/$target" bash "$here/cli_test.sh" "$samples" || failed=1
done
images=$(cd "$work/default" && find . -name '*.bmp' | sort)
[ -n "$images" ] || { echo "FAILED: no image was written" >&2; failed=1; }
for target in "$@"; do
    if [ "$(cd "$work/$target" && find . -name '*.bmp' | sort)" != "$images" ]; then
        echo "FAILED: KARTIVA_CPU=$target wrote other images than the default" >&2
        failed=1
        continue
    fi
    while IFS= read -r image; do
        cmp -s "$work/default/$image" "$work/$target/$image" ||
            { echo "FAILED: $image differs under KARTIVA_CPU=$target" >&2; failed=1; }
    done <<<"$images"
done
[ "$failed" -eq 0 ]
