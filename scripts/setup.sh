#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kartiva needs, when they are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build g++ pkg-config ccache
    libgtest-dev libgmock-dev libcli11-dev
    libfontconfig-dev libstb-dev libgmp-dev libproj-dev proj-data libhwy-dev
    qt6-base-dev qt6-translations-l10n libgl1-mesa-dev libxcb1-dev
    xvfb xauth fonts-dejavu-core xdotool x11-utils openbox imagemagick
    clang libclang-rt-14-dev
    time python3-pil python3-numpy libbenchmark-dev
    gdal-bin locales
    librsvg2-bin dpkg-dev lintian desktop-file-utils shared-mime-info man-db file
    g++-aarch64-linux-gnu libc6-arm64-cross qemu-user googletest
    g++-mingw-w64-x86-64-posix wine wine64 m4 nsis groff icoutils x11-xkb-utils
)

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

# Installs those of the given packages that are missing. A name with an architecture
# ("libc6:arm64") has that architecture added to dpkg's first.
install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "Installing: ${missing[*]}"
    for p in "${missing[@]}"; do
        if [[ $p == *:* ]] && ! dpkg --print-foreign-architectures | grep -qx "${p##*:}"; then
            $SUDO dpkg --add-architecture "${p##*:}"
        fi
    done
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# The 64-bit ARM cross build links Debian's arm64 builds of GMP and Highway, installed beside this
# machine's own; its programs run under qemu with the arm64 C and C++ libraries, and the
# libraries that coordinate systems (PROJ) and labels (fontconfig) load at run time.
arm64=(libgmp-dev:arm64 libhwy-dev:arm64 libc6:arm64 libstdc++6:arm64 libproj25:arm64 libfontconfig1:arm64)
install_missing "${arm64[@]}"

# The Windows build makes GMP and Highway for MinGW-w64 from Debian's source packages
# (scripts/windows_deps.sh), which apt fetches from the same archives as the binary ones.
src_list=/etc/apt/sources.list.d/kartiva-src.sources
if [ ! -f "$src_list" ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
    $SUDO apt-get update -qq
fi

# The CLI tests run one case under a decimal-comma locale.
if ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
    $SUDO sed -i 's/^# *\(es_ES\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^es_ES\.UTF-8 UTF-8' /etc/locale.gen || echo 'es_ES.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen
fi
