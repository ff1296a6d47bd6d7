#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kartiva needs, when they are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libcli11-dev
    libfontconfig-dev libstb-dev
    qt6-base-dev libgl1-mesa-dev libxcb1-dev
    xvfb xauth fonts-dejavu-core xdotool x11-utils openbox imagemagick
    clang libclang-rt-14-dev
    time python3-pil python3-numpy libbenchmark-dev
    gdal-bin locales
    librsvg2-bin dpkg-dev lintian desktop-file-utils shared-mime-info man-db file
    g++-mingw-w64-x86-64-posix googletest wine wine64
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The CLI tests run one case under a decimal-comma locale.
if ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO sed -i 's/^# *\(es_ES\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^es_ES\.UTF-8 UTF-8' /etc/locale.gen || echo 'es_ES.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen
fi
