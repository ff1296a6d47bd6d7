#!/usr/bin/env bash
# The end-to-end checks of cli_test.sh under each vector target, and the images they wrote compared
# byte for byte. CTest runs the targets side by side, then the comparison:
#   KARTIVA_CLI=... KARTIVA_TEST_DATA=... KARTIVA_VERSION=... cli_targets_test.sh run SAMPLES_DIR IMAGES_DIR TARGET
#       runs cli_test.sh with KARTIVA_CPU=TARGET (no cap for "default") and keeps the images it
#       wrote in IMAGES_DIR/TARGET;
#   cli_targets_test.sh compare IMAGES_DIR TARGET...
#       checks that every TARGET wrote the same images as "default".

set -u
here=$(cd "$(dirname "$0")" && pwd)

case ${1:-} in
run)
    samples=${2:?} images=${3:?} target=${4:?}
    rm -rf "${images:?}/$target"
    mkdir -p "$images/$target"
    cap=$target
    [ "$target" = default ] && cap=
    KARTIVA_CPU=$cap KARTIVA_TEST_IMAGES="$images/$target" exec bash "$here/cli_test.sh" "$samples"
    ;;
compare)
    images=${2:?}
    shift 2
    failed=0
    list=$(cd "$images/default" 2>/dev/null && find . -name '*.bmp' | sort)
    [ -n "$list" ] || { echo "FAILED: the default run wrote no image" >&2; exit 1; }
    for target in "$@"; do
        if [ "$(cd "$images/$target" 2>/dev/null && find . -name '*.bmp' | sort)" != "$list" ]; then
            echo "FAILED: KARTIVA_CPU=$target wrote other images than the default" >&2
            failed=1
            continue
        fi
        while IFS= read -r image; do
            cmp -s "$images/default/$image" "$images/$target/$image" ||
                { echo "FAILED: $image differs under KARTIVA_CPU=$target" >&2; failed=1; }
        done <<<"$list"
    done
    [ "$failed" -eq 0 ] && echo "every target wrote the same $(wc -l <<<"$list") images"
    [ "$failed" -eq 0 ]
    ;;
*)
    echo "usage: cli_targets_test.sh run SAMPLES_DIR IMAGES_DIR TARGET | compare IMAGES_DIR TARGET..." >&2
    exit 2
    ;;
esac
