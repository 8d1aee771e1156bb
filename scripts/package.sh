#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Kestrelix in its own build folder (build-package,
# or the folder given) and prints the package's path as its last line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-package}
bash "$top/scripts/install-deps.sh" package >&2

# Debian's own compiler and linker flags (hardening), a release build without
# tests, and stripped programs.
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS) -s"
export CXXFLAGS LDFLAGS
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# CPack installs without building everything first: only the program and its
# media tool are built, just above.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKX_INSTALLED_COPY=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" "${launcher[@]}" >&2
cmake --build "$build" -j"$(nproc)" --target kestrelix kx_media_tools >&2
rm -f "$build"/kestrelix_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/kestrelix_*.deb
