#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck disable=SC2317  # the predicates run through poll; the final exit closes the group
# Kestrelix end to end: the real program on a private Xvfb server, used the way
# a person uses it. Pointer clicks and key strokes go through the X server
# (xdotool), into the window and into its open-file dialog; what happens is
# read back from screenshots of the screen, from the files written into
# converted_files and from the process list.
#
# Road: start -> Select Video (path typed into the dialog) -> preview and labels
# -> time bar -> width slider -> typed height + Preview -> Resize to the end
# (output checked with ffprobe) -> Resize with the video gone (a message) -> a
# four-minute video: the time bar dragged across it -> a long video: Resize,
# Stop midway -> Resize again, close the window midway.
#
# Environment (set by CTest): KX_APP_DIR, the built application folder;
# KX_TEST_TMP, this test's scratch folder; KX_E2E_SHOTS, where the screenshots
# of every stage go (for a person to look at).

# The whole script is one brace group, read in full before it starts: bash
# otherwise reads a script as it goes, and an edit of this file during a run
# would change the run.
{
set -uo pipefail

start_time=$SECONDS
readonly whole_run_limit=300  # seconds after the lock below; inside the CTest timeout

stage="setup"
kx_pid=""
WX=0
WY=0
WID=""
DLG=""

log() { printf '[e2e %3ds] %s\n' $((SECONDS - start_time)) "$*"; }

: "${KX_APP_DIR:?KX_APP_DIR must name the built application folder}"
: "${KX_TEST_TMP:?KX_TEST_TMP must name a scratch folder}"
: "${KX_E2E_SHOTS:?KX_E2E_SHOTS must name the screenshot folder}"

mkdir -p "$KX_TEST_TMP" "$KX_E2E_SHOTS" || exit 1
scratch=$(realpath "$KX_TEST_TMP")
shots=$(realpath "$KX_E2E_SHOTS")
app="$scratch/Kestrelix App"
clips="$scratch/My Clips"
short_video="$clips/Trip Video.MP4"
long_video="$clips/Long Trip.MP4"
drag_video="$clips/Four Colours.mp4"
converted="$app/converted_files"
now_shot="$scratch/now.png"

fail() {
  log "FAILED at stage '$stage': $*"
  shoot_failure "$shots/99-failure.png"
  log "screenshots of the stages: $shots"
  if kx_alive; then
    log "kestrelix (pid $kx_pid) is running; its child processes:"
    ps -o pid,stat,etime,args --ppid "$kx_pid" | sed 's/^/  /'
  fi
  if [ -d "$converted" ]; then
    log "converted_files holds:"
    find "$converted" -maxdepth 1 -type f -printf '  %s bytes  %f\n'
  fi
  local left
  left=$(leftover_pids)
  if [ -n "$left" ]; then
    log "tool processes of this run still running:"
    # shellcheck disable=SC2086
    describe_pids $left
  fi
  if [ -s "$scratch/kestrelix.err" ]; then
    log "kestrelix standard error (last lines):"
    tail -n 40 "$scratch/kestrelix.err"
  fi
  exit 1
}

# Processes that belong to this run's conversions: started from the copied
# application folder (the media tool under its three names), or holding a file
# of the scratch folder open (the FFmpeg the tool runs reads the video and
# writes the output there). Kestrelix itself, the X server and its starter and
# this script are not.
leftover_pids() {
  find /proc/[0-9]*/exe /proc/[0-9]*/fd -maxdepth 1 -lname "$scratch/*" 2>/dev/null |
    awk -F/ -v kx="$kx_pid" -v xvfb="$(xvfb_pids | tr '\n' ' ')" -v self="$$" \
      'BEGIN { split(xvfb, x, " "); for (i in x) server[x[i]] = 1 }
       $3 != kx && !($3 in server) && $3 != self { print $3 }' | sort -u
}

# The tools of a conversion: every leftover but the warm grabber, which serves
# the time bar for as long as the window lives (and goes with it).
conversion_pids() {
  local pid
  for pid in $(leftover_pids); do
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- ' -kx-serve ' || echo "$pid"
  done
}

describe_pids() {
  local pid
  for pid in "$@"; do
    printf '  %s: %s\n' "$pid" "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
}

# For cleanup, before the X server: Kestrelix and the tool processes of its
# conversions. One that has ended meanwhile makes kill fail, as cleanup wants.
end_own_processes() {
  local pid
  if [ -n "$kx_pid" ] && kill -0 "$kx_pid" 2>/dev/null; then kill -KILL "$kx_pid" 2>/dev/null; fi
  for pid in $(leftover_pids); do kill -KILL "$pid" 2>/dev/null; done
}

# The X server, the waits and click_at; installs cleanup on exit.
# shellcheck source=SCRIPTDIR/../support/xvfb_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb_session.sh" || exit 1

# ---- Screen helpers. Coordinates are in the window's client area.

snap() { import -window root "$1" 2>/dev/null || fail "no screenshot could be taken"; }
save_stage_shot() {
  cp "$now_shot" "$shots/$1.png"
  log "screenshot $shots/$1.png"
}

region() { echo "${3}x${4}+$((WX + $1))+$((WY + $2))"; }

# Share of the region's pixels brighter than near black.
lit_share() { # SHOT X Y W H
  convert "$1" -crop "$(region "$2" "$3" "$4" "$5")" +repage -colorspace Gray -threshold 15% \
    -format '%[fx:mean]' info:
}
mean_channel() { # SHOT CHANNEL(r|g|b) X Y W H
  convert "$1" -crop "$(region "$3" "$4" "$5" "$6")" +repage -format "%[fx:mean.$2]" info:
}
# Number of pixels of the region that differ by more than 10 % between two shots.
changed_pixels() { # SHOT_A SHOT_B X Y W H
  local g
  g=$(region "$3" "$4" "$5" "$6")
  convert "$1" -crop "$g" +repage "$scratch/cmp-a.png" &&
    convert "$2" -crop "$g" +repage "$scratch/cmp-b.png" &&
    compare -metric AE -fuzz 10% "$scratch/cmp-a.png" "$scratch/cmp-b.png" null: 2>&1
  return 0
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 > b + 0) }'; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'; }
region_changed() { # REF_SHOT MIN_PIXELS X Y W H (against a fresh screenshot)
  above "$(changed_pixels "$1" "$now_shot" "$3" "$4" "$5" "$6")" "$2"
}

# Controls of the window (x, y, w, h in the client area).
readonly select_xy=(129 76) resize_xy=(129 108) stop_xy=(129 140) preview_xy=(200 388)
readonly close_xy=(673 14)
readonly picture2=(326 82 240 200) label4=(24 280 201 25) label8=(24 256 177 17)
readonly textresh=(80 368 65 22) textresw=(80 400 65 22) label5=(624 384 57 17)
readonly command6_face=(60 68 138 16)
# The progress bar pb2 is 30, 200, 209 x 17: a few columns at each end tell
# whether the bar's fill reaches there (the fill is blue, the empty bar a
# light grey whose red part is high).
readonly bar_left=(32 204 4 9) bar_right=(233 204 4 9)

bar_end_filled() { below "$(mean_channel "$now_shot" r "$@")" 0.55; }

visible_kestrelix_windows() { xdotool search --onlyvisible --name '^Kestrelix$' 2>/dev/null; }

# A message box carries the window's own title: every visible Kestrelix window
# but the main one.
message_boxes() { visible_kestrelix_windows | grep -vx "$WID"; }
message_box_shown() { [ -n "$(message_boxes)" ]; }
no_box_left() { ! message_box_shown; }

# Return on a box presses its only button, OK.
dismiss_message_boxes() {
  local box
  for box in $(message_boxes); do
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || fail "xdotool could not answer the message box"
  done
}

no_message_box() {
  message_box_shown || return 0
  snap "$now_shot"
  save_stage_shot "98-message-box"
  fail "a message box appeared (see $shots/98-message-box.png)"
}

kx_alive() { [ -n "$kx_pid" ] && pid_running "$kx_pid"; }

need_kx_alive() {
  xvfb_alive || fail "the X server (kept by pid $xvfb_pid) has ended during the run: something on" \
    "this machine ended it"
  kx_alive || fail "kestrelix is no longer running"
}

# ---- Predicates for the polls; each takes a fresh screenshot.

main_window_found() {
  local id
  need_kx_alive
  id=$(visible_kestrelix_windows | head -n 1)
  [ -n "$id" ] || return 1
  WID=$id
  # Sets X, Y, WIDTH and HEIGHT.
  eval "$(xdotool getwindowgeometry --shell "$WID")" || return 1
  WX=$X
  WY=$Y
  # shellcheck disable=SC2153
  if [ "$WIDTH" != 698 ] || [ "$HEIGHT" != 489 ]; then fail "the window is ${WIDTH}x$HEIGHT, not 698x489"; fi
}

window_painted() { # the Select Video face is drawn in its blue
  snap "$now_shot"
  above "$(mean_channel "$now_shot" b "${command6_face[@]}")" 0.5
}

dialog_found() {
  need_kx_alive
  no_message_box
  DLG=$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -n 1)
  [ -n "$DLG" ]
}
dialog_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$DLG" ]; }
dialog_gone() { ! xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; }

preview_shows_frame() {
  need_kx_alive
  no_message_box
  snap "$now_shot"
  preview_lit "$now_shot"
}

# The middle of the preview (a 16:9 frame fills it across) in one plain
# colour, as the colour sources make it: red, green (0, 128, 0), blue.
preview_colour() { # COLOUR
  local r g b middle=(346 132 200 100)
  need_kx_alive
  snap "$now_shot"
  r=$(mean_channel "$now_shot" r "${middle[@]}") g=$(mean_channel "$now_shot" g "${middle[@]}")
  b=$(mean_channel "$now_shot" b "${middle[@]}")
  case $1 in
    red) above "$r" 0.8 && below "$g" 0.2 && below "$b" 0.2 ;;
    green) below "$r" 0.2 && above "$g" 0.35 && below "$g" 0.65 && below "$b" 0.2 ;;
    blue) below "$r" 0.2 && below "$g" 0.2 && above "$b" 0.8 ;;
  esac
}

changed_since() { # REF MIN X Y W H
  need_kx_alive
  no_message_box
  snap "$now_shot"
  region_changed "$@"
}

video_info_shown() { # REF: labels and both size boxes differ from REF
  changed_since "$1" 30 "${label4[@]}" && region_changed "$1" 30 "${label8[@]}" &&
    region_changed "$1" 20 "${textresw[@]}" && region_changed "$1" 20 "${textresh[@]}"
}

# One conversion, watched from the click on Resize. conv_state tells the caller
# how it went: "ended" (no tool runs any more), "none" (15 s and no tool was
# ever seen), "moving" (part of the bar filled while the tool runs).
conv_state=""
tool_seen=0
conv_clicked=0
press_resize() {
  conv_state=""
  tool_seen=0
  click_at "${resize_xy[@]}"
  conv_clicked=$SECONDS
}

conversion_ended() { # OUTPUT (absent before the click)
  need_kx_alive
  no_message_box
  if [ -n "$(conversion_pids)" ]; then
    tool_seen=1
    return 1
  fi
  # A short conversion may start and end between two looks.
  if ((tool_seen)) || [ -s "$1" ]; then conv_state="ended"; return 0; fi
  if ((SECONDS - conv_clicked > 15)); then conv_state="none"; return 0; fi
  return 1
}

bar_full() {
  snap "$now_shot"
  bar_end_filled "${bar_right[@]}" && bar_end_filled "${bar_left[@]}"
}

conversion_moving() { # OUTPUT
  need_kx_alive
  if [ -n "$(conversion_pids)" ]; then
    tool_seen=1
    snap "$now_shot"
    if bar_end_filled "${bar_left[@]}" && ! bar_end_filled "${bar_right[@]}" && [ -s "$1" ]; then
      conv_state="moving"
      return 0
    fi
    return 1
  fi
  if ((tool_seen)); then conv_state="ended"; return 0; fi
  if ((SECONDS - conv_clicked > 15)); then conv_state="none"; return 0; fi
  return 1
}

# Resize on the current video, once, until the bar shows it moving. Only this
# window ends its own tools, so nothing outside may cut the conversion short:
# any other end fails the stage.
resize_until_moving() { # OUTPUT SHOT_NAME
  press_resize
  poll 90 "the progress bar moving, a tool running and '$1' growing" conversion_moving "$1"
  case "$conv_state" in
    moving) ;;
    ended) fail "the conversion ended before the progress bar was seen moving" ;;
    none) fail "15 s after Resize no tool process had been seen" ;;
  esac
  save_stage_shot "$2"
}

conversion_stopped() { # no tool is left and the bar is back to empty
  need_kx_alive
  snap "$now_shot"
  [ -z "$(conversion_pids)" ] && ! bar_end_filled "${bar_left[@]}"
}

kx_gone() { ! kx_alive; }

# plays FILE WHAT: FFmpeg decodes FILE from start to end without an error
# and finds at least one second of pictures in it.
plays() {
  local frames errors
  [ -s "$1" ] || fail "$2 '$1' is missing or empty"
  errors=$(ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -f null - 2>&1) || fail "$2 '$1' does not decode: $errors"
  frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
    -of csv=p=0 "$1") || fail "ffprobe cannot read $2 '$1'"
  if ! [[ $frames =~ ^[0-9]+$ ]] || ((frames < 25)); then fail "$2 '$1' holds ${frames:-no} pictures, not a second's 25"; fi
  log "$2: $(stat -c %s "$1") bytes, $frames pictures, decoded whole"
}

# wait_exit PID: its exit code, or 128 + the signal that ended it (bash folds
# the two together; no program here exits above 128 by itself), in
# kx_status; kx_signal names the signal (empty for an exit).
kx_status=""
kx_signal=""
wait_exit() {
  wait "$1"
  kx_status=$?
  kx_signal=""
  if ((kx_status > 128)); then kx_signal=$(kill -l "$kx_status" 2>/dev/null || echo "$((kx_status - 128))"); fi
}
no_leftovers() { [ -z "$(leftover_pids)" ]; }

# Select Video, then the path typed into the dialog's file name field and Return.
choose_video() { # PATH [DIALOG_SHOT_NUMBER TYPED_SHOT_NUMBER]
  click_at "${select_xy[@]}"
  poll 60 "the open-file dialog after clicking Select Video" dialog_found
  poll 20 "keyboard focus in the open-file dialog" dialog_has_focus
  if [ -n "${2:-}" ]; then
    snap "$now_shot"
    save_stage_shot "$2-open-dialog"
  fi
  xdotool type --delay 20 "$1" || fail "xdotool could not type the path"
  if [ -n "${2:-}" ]; then
    snap "$now_shot"
    save_stage_shot "$3-path-typed"
  fi
  xdotool key Return || fail "xdotool could not press Return"
  poll 30 "the dialog closing after Return" dialog_gone
}

# ---- Setup

# One run of this test at a time on the machine (say the normal and the
# sanitizer build tested at once): two runs' conversions side by side would
# stretch each other's waits on the screen.
# The X server and Kestrelix do not inherit the lock's descriptor.
exec 9>"/tmp/kestrelix-e2e-$(id -u).lock" || fail "cannot open the lock file"
if ! flock -n 9; then
  log "waiting for another run of this test to finish"
  flock -w 240 9 || fail "another run of this test held the lock for 240 s"
  start_time=$SECONDS
fi

need_tools Xvfb xdotool xdpyinfo import convert compare ffmpeg ffprobe
for part in kestrelix tools/toolsin/v-ffmpeg.exe tools/toolsout/vv-ffmpeg.exe avf.dll; do
  [ -x "$KX_APP_DIR/$part" ] || fail "$KX_APP_DIR/$part has not been built"
done

rm -rf "$app" "$clips" "$scratch/config"
rm -f "$shots"/*.png "$scratch"/*.png
mkdir -p "$app" "$clips" "$scratch/config" || fail "cannot make the scratch folders"
# A fresh copy of the application folder, so that converted_files starts empty.
cp -a "$KX_APP_DIR/kestrelix" "$KX_APP_DIR/tools" "$KX_APP_DIR/avf.dll" "$app/" ||
  fail "cannot copy the application folder"
if [ -d "$KX_APP_DIR/help" ]; then cp -a "$KX_APP_DIR/help" "$app/"; fi

stage="making the videos"
# The short video: 7 s of test pattern with a tone, 320 x 240.
ffmpeg -y -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=7 \
  -f lavfi -i sine=frequency=440:duration=7 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac -shortest -f mp4 "$short_video" || fail "ffmpeg could not make $short_video"
# The long one for stopping and closing midway: a 720p clip repeated 20 times
# by stream copy (made in a moment, converted in many seconds).
ffmpeg -y -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=25:duration=7 \
  -f lavfi -i sine=frequency=660:duration=7 -c:v libx264 -preset ultrafast -crf 40 \
  -pix_fmt yuv420p -c:a aac -shortest -f mp4 "$scratch/clip720.mp4" || fail "ffmpeg could not make the 720p clip"
ffmpeg -y -loglevel error -stream_loop 19 -i "$scratch/clip720.mp4" -c copy -f mp4 "$long_video" ||
  fail "ffmpeg could not make $long_video"
# The one the time bar is dragged across: four minutes whose colour changes
# every 20 s (red, green, blue, yellow, over again) and keyframes only every
# 40 s, so a keyframe picture and the exact frame of a second can differ.
colour_parts="" colour_inputs=""
for part in $(seq 0 11); do
  colour=(red green blue yellow)
  colour_parts+="color=c=${colour[part % 4]}:s=320x180:r=10:d=20[c$part];"
  colour_inputs+="[c$part]"
done
ffmpeg -y -loglevel error -f lavfi -i "${colour_parts}${colour_inputs}concat=n=12:v=1:a=0" -c:v libx264 \
  -preset ultrafast -g 400 -keyint_min 400 -sc_threshold 0 -pix_fmt yuv420p -f mp4 "$drag_video" ||
  fail "ffmpeg could not make $drag_video"

stage="starting the X server"
start_xvfb 91 190
xdotool mousemove --sync 3 3 || fail "xdotool cannot reach $DISPLAY"

# ---- Stage: start

stage="start"
# The caller's own scaling, style and theme settings would move what the
# clicks aim at; the dialog's remembered state lives in a config folder of
# this run.
start_kestrelix() {
  (cd "$app" && exec env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI \
    -u QT_STYLE_OVERRIDE -u QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM=xcb \
    XDG_CONFIG_HOME="$scratch/config" ./kestrelix) \
    >"$scratch/kestrelix.out" 2>"$scratch/kestrelix.err" 9>&- &
  kx_pid=$!
}
start_kestrelix
poll 60 "the Kestrelix window" main_window_found
poll 30 "the window drawn" window_painted
log "window $WID at $WX,$WY"
# With no video the preview is black and the progress bar empty.
below "$(lit_share "$now_shot" "${picture2[@]}")" 0.02 || fail "the preview area is not black at start"
! bar_end_filled "${bar_left[@]}" || fail "the progress bar is not empty at start"
if [ ! -d "$converted" ] || [ ! -d "$app/tempf" ]; then fail "converted_files and tempf were not made at start-up"; fi
save_stage_shot "01-start"
cp "$now_shot" "$scratch/ref-start.png"

# ---- Stage: select the short video

stage="select video"
choose_video "$short_video" "02" "03"
poll 90 "the preview showing the video's frame" preview_shows_frame
poll 30 "the duration, resolution and size boxes filled in" video_info_shown "$scratch/ref-start.png"
save_stage_shot "04-video-loaded"
cp "$now_shot" "$scratch/ref-loaded.png"

# ---- Stage: time bar

stage="time bar"
# A click on the time bar's track, right of its handle.
click_at 548 387
time_bar_moved() {
  changed_since "$scratch/ref-loaded.png" 10 "${label5[@]}" &&
    region_changed "$scratch/ref-loaded.png" 200 "${picture2[@]}"
}
poll 60 "the time text and the preview frame changing" time_bar_moved
save_stage_shot "05-time-bar"
cp "$now_shot" "$scratch/ref-time.png"

# ---- Stage: width slider

stage="width slider"
# A click on the width slider's track right of its handle (the handle sits in
# the middle, at about x 494): the width grows.
click_at 578 64
width_moved() {
  # the width box and the preview's right edge, which moves past the black area
  changed_since "$scratch/ref-time.png" 20 "${textresw[@]}" &&
    region_changed "$scratch/ref-time.png" 100 568 90 10 100
}
poll 30 "the width box and the preview's width changing" width_moved
save_stage_shot "06-width-slider"
cp "$now_shot" "$scratch/ref-width.png"

# ---- Stage: typed height, then Preview

stage="typed height"
# Three clicks select the box's text; the typing replaces it.
xdotool mousemove --sync $((WX + 112)) $((WY + 379)) click --repeat 3 --delay 80 1 ||
  fail "xdotool could not click the height box"
xdotool type --delay 40 "200" || fail "xdotool could not type the height"
xdotool mousemove --sync 3 3
poll 15 "the height box showing the typed text" changed_since "$scratch/ref-width.png" 20 "${textresh[@]}"
save_stage_shot "07-height-typed"
cp "$now_shot" "$scratch/ref-typed.png"

click_at "${preview_xy[@]}"
poll 30 "the preview rescaled after Preview" changed_since "$scratch/ref-typed.png" 300 "${picture2[@]}"
save_stage_shot "08-preview-pressed"
no_message_box

# ---- Stage: Resize to the end

stage="resize"
short_output="$converted/resized-Trip Video.MP4.avi"
press_resize
poll 120 "the conversion's end (no tool process left)" conversion_ended "$short_output"
[ -s "$short_output" ] || fail "the conversion ended without writing '$short_output'"
log "conversion ended; the output lasts $(ffprobe -v error -show_entries format=duration \
  -of csv=p=0 "$short_output") s"
wait_for 10 bar_full || fail "the progress bar is not full at the conversion's end"
save_stage_shot "09-resized"

size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$short_output")
width=${size%%,*}
height=${size##*,}
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$short_output")
log "output: ${width}x$height, $duration s"
[[ $width =~ ^[0-9]+$ && $height =~ ^[0-9]+$ ]] || fail "ffprobe finds no video size in the output ('$size')"
[ "$height" = 200 ] || fail "the output is $height pixels high, not the typed 200"
((width % 2 == 0)) || fail "the output width $width is odd"
((width > 320 && width <= 480)) ||
  fail "the output width $width is not between the original 320 and its one and a half"
above "$duration" 6.5 || fail "the output lasts $duration s, not the video's 7 s"
decode_errors=$(ffmpeg -v error -xerror -i "$short_output" -f null - 2>&1) ||
  fail "the output does not decode: $decode_errors"

# ---- Stage: the video is gone when Resize is pressed

stage="video gone"
cp "$short_output" "$scratch/short-output-before.avi" || fail "cannot keep a copy of the finished output"
mv "$short_video" "$short_video.away" || fail "could not move the video away"
click_at "${resize_xy[@]}"
poll 30 "a message box saying that the conversion did not finish" message_box_shown
snap "$now_shot"
save_stage_shot "09-video-gone-message"
! bar_end_filled "${bar_left[@]}" || fail "the progress bar still shows the earlier conversion"
dismiss_message_boxes
poll 15 "the message box closed by its OK" no_box_left
cmp -s "$scratch/short-output-before.avi" "$short_output" ||
  fail "the failed conversion changed the earlier result '$short_output'"
mv "$short_video.away" "$short_video" || fail "could not move the video back"

# ---- Stage: the time bar dragged across a long video

stage="time bar drag"
cp "$now_shot" "$scratch/ref-before-drag.png"
choose_video "$drag_video"
poll 90 "the four-minute video's duration shown" changed_since "$scratch/ref-before-drag.png" 30 "${label8[@]}"
# The first frame (second 1) is red.
poll 90 "the four-minute video's red first frame" preview_colour red
# The track spans x 298 to 619 for seconds 1 to 240; at 30 % and 45 % of it
# the handle stands near second 70 and near second 108 (whatever the handle's
# width), in a blue and in a green stretch. While the handle is held the
# preview shows the keyframe before it, at 40 s (blue) and at 80 s (red); where
# it rests, the exact frame (green).
xdotool mousemove --sync $((WX + 330)) $((WY + 387)) mousedown 1 || fail "xdotool could not press on the time bar"
for x in 350 370 394; do
  xdotool mousemove --sync $((WX + x)) $((WY + 387)) || fail "xdotool could not drag the time bar"
done
poll 60 "the keyframe picture at 40 s (blue) while the handle is held near 70 s" preview_colour blue
save_stage_shot "09a-drag-held-at-70s"
for x in 414 434 442; do
  xdotool mousemove --sync $((WX + x)) $((WY + 387)) || fail "xdotool could not drag the time bar"
done
poll 60 "the keyframe picture at 80 s (red) while the handle is held near 108 s" preview_colour red
save_stage_shot "09b-drag-held-at-108s"
if ! xdotool mouseup 1 || ! xdotool mousemove --sync 3 3; then fail "xdotool could not release the time bar"; fi
poll 60 "the exact frame where the handle rests (green)" preview_colour green
save_stage_shot "09c-drag-rests"
no_message_box

# ---- Stage: Stop midway

stage="stop conversion"
cp "$now_shot" "$scratch/ref-resized.png"
choose_video "$long_video"
poll 90 "the long video's duration and resolution shown" \
  changed_since "$scratch/ref-resized.png" 30 "${label8[@]}"
poll 90 "the long video's preview frame" preview_shows_frame
save_stage_shot "10-long-video-loaded"

long_output="$converted/resized-Long Trip.MP4.avi"
# Where a stopped conversion's part goes when the output's name is taken.
long_stopped="$converted/resized-Long Trip.MP4 (stopped).avi"
resize_until_moving "$long_output" "11-converting"
click_at "${stop_xy[@]}"
poll 30 "every tool process ended and the bar emptied after Stop Conversion" conversion_stopped
save_stage_shot "12-stopped"
# No earlier result of that name: the partial file takes the output's name.
plays "$long_output" "the partial output after Stop"
[ ! -e "$long_stopped" ] || fail "Stop wrote '$long_stopped' although no earlier result was there"
cp "$long_output" "$scratch/long-output-stopped.avi" || fail "cannot keep a copy of the stopped output"
no_message_box

# ---- Stage: close the window midway through a conversion

stage="close while converting"
resize_until_moving "$long_output" "13-converting-again"
click_at "${close_xy[@]}"
closed_at=$(date +%s.%N)
poll 20 "kestrelix ending after its close picture was clicked" kx_gone
log "kestrelix ended $(awk -v a="$closed_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s after the click"
wait_exit "$kx_pid"
log "kestrelix's exit status: $kx_status${kx_signal:+ (ended by SIG$kx_signal)}"
[ -z "$kx_signal" ] || fail "kestrelix was killed by SIG$kx_signal after its close picture was clicked"
poll 15 "no tool process left after the window closed" no_leftovers
snap "$now_shot"
save_stage_shot "14-closed"
[ -z "$(visible_kestrelix_windows)" ] || fail "a Kestrelix window is still shown"
# The earlier partial file stays as it was; this run's part lies beside it.
cmp -s "$scratch/long-output-stopped.avi" "$long_output" ||
  fail "closing midway changed the earlier result '$long_output'"
plays "$long_stopped" "the partial output after closing"

stage="sanitizer reports"
# In the sanitizer build every report goes to a file of its own, which the
# run's last test (sanitizer_reports) prints and fails on; shown here too,
# beside the stage it belongs to.
kx_report=${KX_SANITIZER_REPORTS:+$KX_SANITIZER_REPORTS/report.$kx_pid}
if [ -n "$kx_report" ] && [ -s "$kx_report" ]; then
  sed 's/^/  /' "$kx_report"
  # LeakSanitizer's own tracer sometimes crashes while it stops the program's
  # threads at exit and gives up without a verdict; that says nothing about
  # Kestrelix (the offscreen window tests check for leaks in the same code).
  if [ "$kx_status" = "${KX_SANITIZER_EXIT:-}" ] && grep -q 'LeakSanitizer has encountered a fatal error' "$kx_report" &&
    ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:' "$kx_report"; then
    log "NOTE: LeakSanitizer's tracer failed at kestrelix's exit (no leak verdict)"
    kx_status=0
  else
    fail "kestrelix wrote a sanitizer report ($kx_report)"
  fi
fi
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' \
  "$scratch/kestrelix.err"; then
  cat "$scratch/kestrelix.err"
  fail "kestrelix's standard error holds a sanitizer report"
fi
[ "$kx_status" = 0 ] || fail "kestrelix ended with status $kx_status"

# The big files are of no more use; the screenshots stay.
rm -rf "$clips" "$converted" "$scratch/clip720.mp4"
log "passed in $((SECONDS - start_time)) s; screenshots in $shots"
exit 0
}
