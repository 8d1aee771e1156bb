#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, through Debian's packages, whatever Kestrelix needs to build, run and
# test that this machine does not have yet. Root uses apt-get directly; anyone
# else goes through sudo. With the argument "package", only what building the
# Debian package needs (scripts/package.sh).
set -euo pipefail

# Building the program and its package.
build_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  dpkg-dev
)
packages=("${build_packages[@]}")
if [ "${1:-}" != package ]; then
  packages+=(
    ccache shellcheck
    ffmpeg
    libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool x11-utils imagemagick procps
    fonts-dejavu-core fonts-liberation2 fonts-comic-neue
    xdg-user-dirs desktop-file-utils appstream lintian
    dbus dunst at-spi2-core dbus-daemon python3-pyatspi
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
