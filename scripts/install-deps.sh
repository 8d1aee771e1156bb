#!/usr/bin/env bash
# Installs, through Debian's packages, whatever Kestrelix needs to build, run and
# test that this machine does not have yet. Root uses apt-get directly; anyone
# else goes through sudo.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ccache
  qt6-base-dev qt6-svg-dev libgl-dev
  ffmpeg
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick procps
  at-spi2-core dbus-daemon python3-pyatspi
  fonts-dejavu-core fonts-liberation2 fonts-comic-neue
  xdg-user-dirs dpkg-dev desktop-file-utils appstream lintian
)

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
