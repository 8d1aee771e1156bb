#!/usr/bin/env bash
# Builds Kestrelix and starts it from its application folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ -x build/app/kestrelix ]; then
  exec build/app/kestrelix
else
  echo "Built the core and the media tool; the window arrives with a later step."
fi
