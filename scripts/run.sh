#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Kestrelix and starts it from its application folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the program and its media tool: the tests are built by scripts/test.sh.
cmake --build build -j"$(nproc)" --target kestrelix kx_media_tools
exec build/app/kestrelix "$@"
