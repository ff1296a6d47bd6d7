#!/usr/bin/env bash
# Sets up, builds and starts Kartiva.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG
No display is available, so the window cannot open here.
  Run it on a virtual display:  xvfb-run -a -s "-screen 0 1024x768x24" build/app/kartiva
  Or use the command line:      build/cli/kartiva-cli render samples/valle.rdc
                                build/cli/kartiva-cli overlay samples/valle.rdc samples/estaciones.txt --shape Cuadrado --size 3
MSG
    exit 1
fi
exec build/app/kartiva
