#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it without installing it: its control
# fields and files, the menu entry, the file type, lintian, the manual pages, and the programs
# run from a scratch folder that the package is unpacked into.
#   package_test.sh BUILD_DIR VERSION
set -u
build=${1:?}
version=${2:?}
work=$(mktemp -d)
app=
trap '[ -n "$app" ] && kill "$app" 2>/dev/null; rm -rf "$work"' EXIT

passed=0
failed=0
check() { # description, then a command that must succeed
    local what=$1; shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}
contains() { grep -qF -- "$2" <<<"$1"; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "package: cpack failed" >&2
    exit 1
fi
deb="$work/out/kartiva_${version}_$(dpkg --print-architecture).deb"
check "the package is named kartiva_VERSION_ARCH.deb" [ -f "$deb" ]
[ -f "$deb" ] || exit 1

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
check "dpkg-deb --info reads the package" dpkg-deb --info "$deb" >/dev/null
check "Package: kartiva" [ "$(field Package)" = kartiva ]
check "Version: $version" [ "$(field Version)" = "$version" ]
check "Maintainer" [ "$(field Maintainer)" = "Kartiva developers <kartiva@example.org>" ]
# The names in Depends, without their versions.
depends=$(field Depends | sed -E 's/ \([^)]*\)//g; s/, /\n/g')
for package in fonts-dejavu-core qt6-qpa-plugins libfontconfig1 libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
    check "Depends names $package" grep -qxF "$package" <<<"$depends"
done
# Highway is used as headers only: no program loads its library.
check "Depends does not name libhwy1" [ -z "$(grep -xF libhwy1 <<<"$depends")" ]
description=$(field Description)
check "a one-line description" [ "$(head -n1 <<<"$description")" = "paints IDRISI rasters and overlays point markers" ]
check "a long description" [ "$(wc -l <<<"$description")" -ge 3 ]
check "the changelog is for this version" \
    [ "$(head -n1 "$(dirname "$0")/../../packaging/changelog")" = "kartiva ($version) unstable; urgency=medium" ]

# Files: every one expected is there, owned by root, and nothing else is.
expected=(
    usr/bin/kartiva
    usr/bin/kartiva-cli
    usr/share/applications/kartiva.desktop
    usr/share/mime/packages/kartiva.xml
    usr/share/icons/hicolor/scalable/apps/kartiva.svg
    usr/share/man/man1/kartiva.1.gz
    usr/share/man/man1/kartiva-cli.1.gz
    usr/share/doc/kartiva/copyright
    usr/share/doc/kartiva/changelog.gz
    usr/share/doc/kartiva/README.md
    usr/share/doc/kartiva/samples/valle.rdc
    usr/share/doc/kartiva/samples/valle.rst
    usr/share/doc/kartiva/samples/estaciones.txt
    usr/share/doc/kartiva/samples/make_sample.py
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/kartiva.png")
done
contents=$(dpkg-deb --contents "$deb")
listed=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$contents" | sort)
check "the package holds exactly the files expected" \
    [ "$listed" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
    diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$listed") >&2
check "every file and folder is owned by root" [ -z "$(awk '$2 != "root/root"' <<<"$contents")" ]

# Unpacked into a scratch folder, never installed.
root="$work/root"
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"

out=$(desktop-file-validate "$share/applications/kartiva.desktop" 2>&1); rc=$?
check "desktop-file-validate passes" [ $rc -eq 0 -a -z "$out" ] || echo "$out" >&2
desktop=$(cat "$share/applications/kartiva.desktop")
check "the menu entry opens a file with kartiva" contains "$desktop" "Exec=kartiva %f"
check "the menu entry names the icon" contains "$desktop" "Icon=kartiva"
check "the menu entry names the file type" contains "$desktop" "MimeType=application/x-idrisi-rdc;"

# The file type as the desktop sees it: the shared-mime-info database built from the package's
# entry knows the glob (whatever the case) and the magic, and the sample begins with that magic.
mime="$work/mime"
mkdir -p "$mime/packages"
cp "$share/mime/packages/kartiva.xml" "$mime/packages/"
out=$(XDG_DATA_HOME="$work" update-mime-database "$mime" 2>&1); rc=$?
check "update-mime-database takes the file type without a complaint" [ $rc -eq 0 -a -z "$out" ] || echo "$out" >&2
check "the file type matches *.rdc in any case" grep -qxF "50:application/x-idrisi-rdc:*.rdc" "$mime/globs2"
check "the file type's magic is the first line of an IDRISI documentation file" \
    grep -qaF "file format : IDRISI Raster" "$mime/magic"
check "the sample begins with that magic" \
    [ "$(head -c 27 "$share/doc/kartiva/samples/valle.rdc")" = "file format : IDRISI Raster" ]

for size in 16 32 256; do
    png="$share/icons/hicolor/${size}x${size}/apps/kartiva.png"
    check "the ${size}px icon is a PNG of ${size} x ${size}" \
        [ "$(file -b "$png" | cut -d, -f1,2)" = "PNG image data, $size x $size" ]
done

# lintian: no error. Its warnings and notes are shown in the log.
lintian_out=$(lintian --allow-root --tag-display-limit 0 "$deb" 2>&1)
[ -n "$lintian_out" ] && echo "$lintian_out"
check "lintian reports no error" [ -z "$(grep -E '^E: ' <<<"$lintian_out")" ]

# Manual pages render without a warning from man or groff, and cover every option that the
# programs' help lists.
for page in kartiva kartiva-cli; do
    text=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -E ascii -l "$share/man/man1/$page.1.gz" 2>"$work/man.err")
    check "man -l renders $page.1" [ -n "$(grep -x "NAME" <<<"$text")" ]
    check "man -l renders $page.1 without a warning" [ ! -s "$work/man.err" ] || cat "$work/man.err" >&2
    declare "man_${page//-/_}=$text"
done
export LD_LIBRARY_PATH=
cli="$root/usr/bin/kartiva-cli"
help=$("$cli" --help; "$cli" render --help; "$cli" overlay --help)
for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    check "kartiva-cli.1 describes $option" contains "$man_kartiva_cli" "$option"
done
for option in --help --version; do
    check "kartiva.1 describes $option" contains "$man_kartiva" "$option"
done

# The unpacked programs run: the version, and a rendering of the bundled sample.
check "kartiva-cli --version" [ "$("$cli" --version | head -n1)" = "kartiva-cli $version" ]
check "kartiva --version" [ "$("$root/usr/bin/kartiva" --version)" = "kartiva $version" ]
mkdir "$work/samples"
cp "$share/doc/kartiva/samples/"* "$work/samples/"
out=$("$cli" render "$work/samples/valle.rdc")
check "the unpacked kartiva-cli renders the sample" \
    [ "$out" = "$work/samples/valle001.bmp" -a "$(head -c 2 "$out")" = BM -a "$(stat -c %s "$out")" -gt $((300 * 300 * 3)) ]

# kartiva FILE.rdc renders the file at start, as "..." would: image 1 appears beside it.
mkdir "$work/window"
cp "$share/doc/kartiva/samples/valle."* "$work/window/"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/kartiva" "$work/window/valle.rdc" 2>"$work/window.err" &
app=$!
for _ in $(seq 100); do
    [ -s "$work/window/valle001.bmp" ] && break
    sleep 0.2
done
check "the unpacked kartiva renders the file it is given" cmp -s "$work/samples/valle001.bmp" "$work/window/valle001.bmp"
check "and keeps running" kill -0 "$app"
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
app=

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
