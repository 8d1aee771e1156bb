#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshot: the built program on a private Xvfb, opened
# with a generated video on its command line, its window captured once the
# preview shows. Usage: scripts/screenshot.sh OUTPUT.png [SCALE]
# SCALE is the display's scale factor (2 gives the high-DPI picture).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# The rest runs on an X server of its own, which the tests' starter ends after it.
if [ -z "${KX_SCREENSHOT_SERVER:-}" ]; then
  exec "$top/build/tests/support/xvfb-start" --screen 1920x1200x24 -- \
    env KX_SCREENSHOT_SERVER=1 "$0" "$@"
fi
out=$(realpath -m "${1:?usage: screenshot.sh OUTPUT.png [SCALE]}")
scale=${2:-1}
app=$top/build/app
work=$(mktemp -d)
kx_pid=""
cleanup() {
  [ -n "$kx_pid" ] && kill "$kx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A copy of the application folder, so that the frame file and the folders the
# program creates stay out of the build.
cp -r "$app" "$work/app"
ffmpeg -loglevel error -f lavfi -i testsrc=size=640x360:rate=25:duration=6 \
  -f lavfi -i sine=duration=6 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"

unset QT_QPA_PLATFORM

QT_SCALE_FACTOR=$scale "$work/app/kestrelix" "$work/clip.mp4" >"$work/kestrelix.log" 2>&1 &
kx_pid=$!
for _ in $(seq 80); do
  wid=$(xdotool search --onlyvisible --name '^Kestrelix$' 2>/dev/null | head -n 1) || true
  [ -n "$wid" ] && [ -s "$work/app/tempf/tempfr.jpg" ] && break
  sleep 0.25
done
[ -n "${wid:-}" ] || { echo "the window did not appear" >&2; cat "$work/kestrelix.log" >&2; exit 1; }
sleep 1  # the preview is drawn right after the frame file is written
xdotool mousemove 0 0
import -window "$wid" "$out"
echo "$out"
