#!/usr/bin/env bash
# Rebuilds the artwork generator and redraws every picture in assets/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" --target kx_artwork -j2
QT_QPA_PLATFORM=offscreen "$build/assets/kx_artwork" "$top/assets"
