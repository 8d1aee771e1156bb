#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck disable=SC2317  # the predicates and cleanup run through poll and the traps
# The Debian package, built and used as a user would: scripts/package.sh makes
# it (under umask 002 and 022, each checked by lintian, warnings included),
# dpkg-deb unpacks it into a scratch root, the desktop entry, the AppStream
# metadata and the package pass their validators, and the unpacked program,
# its folder read-only as in a real installation, converts a video on a private
# Xvfb server (Resize clicked with xdotool) into the scratch home's
# Videos/Kestrelix.
#
# Environment (set by CTest): KX_SOURCE_DIR, the repository; KX_TEST_TMP, this
# test's scratch folder. Exit code 77 (skipped) only when dpkg-deb is missing.
{
set -uo pipefail

start_time=$SECONDS
log() { printf '[package %3ds] %s\n' $((SECONDS - start_time)) "$*"; }
stage="setup"
kx_pid=""

: "${KX_SOURCE_DIR:?KX_SOURCE_DIR must name the repository}"
: "${KX_TEST_TMP:?KX_TEST_TMP must name a scratch folder}"

if ! command -v dpkg-deb >/dev/null; then
  log "SKIPPED: dpkg-deb is not installed"
  exit 77
fi

mkdir -p "$KX_TEST_TMP" || exit 1
scratch=$(realpath "$KX_TEST_TMP")
root="$scratch/root"
home="$scratch/Home Of Ann"
app="$root/usr/lib/kestrelix"
videos="$home/Videos/Kestrelix"
video="$scratch/My Clips/Beach Walk.MP4"
output="$videos/resized-Beach Walk.MP4.avi"
now_shot="$scratch/now.png"

fail() {
  log "FAILED at stage '$stage': $*"
  if [ -s "$scratch/kestrelix.err" ]; then
    log "kestrelix standard error (last lines):"
    tail -n 30 "$scratch/kestrelix.err"
  fi
  shoot_failure "$scratch/failure.png"
  exit 1
}

# For cleanup, before the X server: the program and its children, by
# process id. A process that has ended meanwhile makes pkill or kill fail,
# which is what cleanup wants anyway: their codes are not looked at.
end_own_processes() {
  if [ -n "$kx_pid" ] && kill -0 "$kx_pid" 2>/dev/null; then
    pkill -KILL -P "$kx_pid" 2>/dev/null
    kill -KILL "$kx_pid" 2>/dev/null
  fi
}

# The X server, the waits and click_at; installs cleanup on exit.
# shellcheck source=SCRIPTDIR/../support/xvfb_session.sh
source "$KX_SOURCE_DIR/tests/support/xvfb_session.sh" || exit 1

need_tools xdotool Xvfb xdpyinfo import convert ffmpeg ffprobe desktop-file-validate appstreamcli lintian unshare

# ---- The package

# build_package UMASK: the package made by scripts/package.sh under that umask,
# its modes and lintian (warnings too) checked; its path in $package.
build_package() {
  stage="building the package under umask $1"
  package=$( (umask "$1" && bash "$KX_SOURCE_DIR/scripts/package.sh" "$scratch/build") 2>"$scratch/package.log" | tail -n 1)
  [ -f "$package" ] || { tail -n 30 "$scratch/package.log"; fail "scripts/package.sh printed no package ('$package')"; }
  log "package: $package (umask $1)"
  stage="modes in the package built under umask $1"
  # Folders 0755, files 0644 or 0755, links as they are.
  local odd
  odd=$(dpkg-deb -c "$package" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$/')
  [ -z "$odd" ] || fail "entries of other modes: $odd"
  stage="lintian on the package built under umask $1"
  lintian --fail-on warning "$package" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian"; }
  log "lintian (umask $1): $(grep -c . "$scratch/lintian.log") lines, no warnings or errors"
  sed 's/^/  /' "$scratch/lintian.log"
}
build_package 002
build_package 022

stage="package contents"
if [ -d "$root" ]; then
  { chmod -R u+w "$root" && rm -rf "$root"; } || fail "cannot remove the last run's $root"
fi
dpkg-deb -x "$package" "$root" || fail "dpkg-deb could not unpack $package"
for part in kestrelix tools/toolsin/v-ffmpeg.exe tools/toolsout/vv-ffmpeg.exe avf.dll; do
  [ -x "$app/$part" ] || fail "the package has no program /usr/lib/kestrelix/$part"
done
[ -f "$app/help/index.html" ] || fail "the package has no help page"
[ "$(readlink "$root/usr/bin/kestrelix")" = ../lib/kestrelix/kestrelix ] ||
  fail "/usr/bin/kestrelix is not a link to the program: $(ls -l "$root/usr/bin/kestrelix" 2>&1)"
for size in 16 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x$size/apps/kestrelix.png"
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x$size" ] || fail "no ${size}x$size icon"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/kestrelix.svg" || fail "no scalable icon"
depends=$(dpkg-deb -f "$package" Depends)
log "Depends: $depends"
depends_names=$(sed 's/ *([^)]*)//g; s/ *, */\n/g' <<<"$depends")
for wanted in ffmpeg libqt6widgets6 libc6 libstdc++6; do
  grep -qxF "$wanted" <<<"$depends_names" || fail "Depends lacks $wanted: $depends"
done
# The faces the window's captions are drawn in.
recommends=$(dpkg-deb -f "$package" Recommends)
log "Recommends: $recommends"
relations=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends, $recommends")
for font in fonts-liberation2 fonts-comic-neue; do
  grep -qxF "$font" <<<"$relations" || fail "neither Depends nor Recommends names $font"
done

stage="licence"
cmp -s "$KX_SOURCE_DIR/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL version 3 text"
copyright="$root/usr/share/doc/kestrelix/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
grep -qx 'License: GPL-3+' "$copyright" || fail "the copyright file names no GPL-3+ licence"
grep -q '/usr/share/common-licenses/GPL-3' "$copyright" || fail "the copyright file does not point at the licence text"

stage="validators"
desktop="$root/usr/share/applications/kestrelix.desktop"
grep -qx 'Exec=kestrelix %f' "$desktop" || fail "the desktop entry does not run 'kestrelix %f'"
desktop-file-validate "$desktop" >"$scratch/desktop.log" 2>&1 || { cat "$scratch/desktop.log"; fail "desktop-file-validate"; }
log "desktop-file-validate: $(cat "$scratch/desktop.log")"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" >"$scratch/appstream.log" 2>&1 ||
  { cat "$scratch/appstream.log"; fail "appstreamcli validate"; }
log "appstreamcli: $(tr '\n' ' ' <"$scratch/appstream.log")"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "${metainfo[@]}" ||
  fail "the AppStream file names no project licence"

# ---- The installed program

stage="making the video"
mkdir -p "$(dirname "$video")" || fail "cannot make the clip folder"
ffmpeg -y -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=3 \
  -f lavfi -i sine=frequency=440:duration=3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac -shortest -f mp4 "$video" || fail "ffmpeg could not make $video"

stage="starting the X server"
# Displays of its own, apart from the end-to-end test's.
start_xvfb 191 290

stage="start"
rm -rf "$home"
mkdir -p "$home" || fail "cannot make the scratch home"
# The application folder is made as unwritable as in a real installation:
# not writable by its user, and for root (who writes anyway) a read-only bind
# mount in a mount namespace of the program's own.
chmod -R a-w "$app" || fail "cannot make the application folder read-only"
if [ "$(id -u)" = 0 ]; then isolate=(unshare --mount); else isolate=(unshare -r --mount); fi
"${isolate[@]}" true 2>/dev/null || { [ "$(id -u)" != 0 ] && isolate=(); } ||
  fail "root needs a mount namespace to make the application folder read-only"
# The real program, through the command on the PATH, with the video on its
# command line.
# xdg-open is replaced by a stand-in that notes what it was asked to open.
mkdir -p "$scratch/bin" || fail "cannot make the stand-in folder"
rm -f "$scratch/opened.txt"
# shellcheck disable=SC2016  # $1 is the stand-in's own
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$scratch/opened.txt" >"$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
# A clean environment, but still without a session bus: the program would
# otherwise start one of its own (dbus-launch --autolaunch) for the run.
# shellcheck disable=SC2016  # $1 and $2 are the inner shell's
(exec env -i PATH="$scratch/bin:$root/usr/bin:/usr/bin:/bin" HOME="$home" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
  DBUS_SESSION_BUS_ADDRESS=disabled: \
  "${isolate[@]}" sh -c 'if [ -n "$1" ]; then mount --make-rprivate / && mount --bind -o ro "$1" "$1" || exit 90; fi
    exec kestrelix "$2"' sh "${isolate:+$app}" "$video") \
  >"$scratch/kestrelix.out" 2>"$scratch/kestrelix.err" &
kx_pid=$!
window_found() {
  kill -0 "$kx_pid" 2>/dev/null || fail "kestrelix ended (status $(wait "$kx_pid"; echo $?))"
  WID=$(xdotool search --onlyvisible --name '^Kestrelix$' 2>/dev/null | head -n 1)
  [ -n "$WID" ]
}
poll 60 "the Kestrelix window" window_found
eval "$(xdotool getwindowgeometry --shell "$WID")"
WX=$X
WY=$Y
log "window $WID at $WX,$WY"
[ -d "$videos" ] || fail "$videos was not made at start"
[ -d "$home/.cache/kestrelix" ] || fail "$home/.cache/kestrelix was not made at start"
if [ -e "$app/converted_files" ] || [ -e "$app/tempf" ]; then fail "folders were made in the application folder"; fi

preview_shows_frame() { # the frame grabbed into the cache, the preview lit by it
  [ -s "$home/.cache/kestrelix/tempfr.jpg" ] || return 1
  import -window root "$now_shot" 2>/dev/null || return 1
  preview_lit "$now_shot"
}

stage="the video from the command line"
poll 90 "the video's frame grabbed into the cache folder and shown in the preview" preview_shows_frame

stage="resize"
click_at 129 108
# The window's conversion tools: its vv-ffmpeg.exe children but the warm
# grabber, which serves the time bar for as long as the window lives.
conversion_tools() {
  local pid
  for pid in $(pgrep -f 'vv-ffmpeg\.exe' -P "$kx_pid"); do
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- ' -kx-serve ' || echo "$pid"
  done
}
output_done() {
  kill -0 "$kx_pid" 2>/dev/null || fail "kestrelix ended during the conversion"
  [ -s "$output" ] && [ -z "$(conversion_tools)" ]
}
poll 120 "'$output' written and the conversion tool ended" output_done
import -window root "$scratch/converted.png" 2>/dev/null
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$output")
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$output")
log "output: $output, $size, $duration s"
[ "$size" = 320,240 ] || fail "the output is '$size', not the video's 320x240"
awk -v d="$duration" 'BEGIN { exit !(d > 2.5) }' || fail "the output lasts $duration s, not 3 s"
errors=$(ffmpeg -v error -xerror -i "$output" -f null - 2>&1) || fail "the output does not play: $errors"
for entry in "$app"/* "$app"/.[!.]*; do
  [ -e "$entry" ] || continue
  case ${entry##*/} in
    kestrelix | tools | avf.dll | help) ;;
    *) fail "something was written beside the program: ${entry##*/}" ;;
  esac
done

stage="open conversion folder"
click_at 129 172
opened() { [ -s "$scratch/opened.txt" ]; }
poll 30 "xdg-open started by Open Conversion Folder" opened
[ "$(cat "$scratch/opened.txt")" = "file://${videos// /%20}" ] ||
  fail "Open Conversion Folder opened '$(cat "$scratch/opened.txt")', not $videos"

log "passed"
exit 0
}
