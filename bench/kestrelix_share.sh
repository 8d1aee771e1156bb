#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real kestrelix program during its conversions: its own processor time
# as a share of its tools' (target: under 1 %). Kestrelix runs on an Xvfb
# server of its own with its real event loop and progress drawing; xdotool
# chooses a 30 s clip through its open-file dialog and presses Resize, round
# after round. The figures come from /proc/<pid>/stat: Kestrelix's user +
# system time, and that of its reaped children (the media tool, which reaps
# the ffmpeg it runs). The clip is 1280x720, so that each conversion gives
# the tools seconds of work, and 120 s long, so that each round counts
# Kestrelix's own time in tens of the clock's ticks and all rounds together in
# hundreds; the figure judged is the share over all rounds together, which a
# tick more or less cannot sway, beside each round's.
# Usage: bench/kestrelix_share.sh <build-dir>   (KESTRELIX_SHARE_ROUNDS, default 5;
# KESTRELIX_SHARE_SECONDS, the clip's length, default 120)
set -uo pipefail
# shellcheck source=bench/verdict.sh
. "$(dirname "$0")/verdict.sh"

build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
rounds=${KESTRELIX_SHARE_ROUNDS:-5}
seconds=${KESTRELIX_SHARE_SECONDS:-120}
work=$build/bench-tmp/kestrelix-share
app=$work/app
clip="$work/Share Clip 720p ${seconds}s.mp4"
xvfb_pid="" kx_pid=""

give_up() {
  verdict_row 0 "Kestrelix share of tool processor time (real program)" "not measured: $1" "< $(at_most 1) %"
  exit 1
}
cleanup() {
  # A plain TERM: the rounds are over, the program's close-down is not
  # measured.
  [ -n "$kx_pid" ] && kill -TERM "$kx_pid" 2>/dev/null && wait "$kx_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

for tool in Xvfb xdotool ffmpeg; do command -v "$tool" >/dev/null || give_up "$tool is not installed"; done
for part in kestrelix tools/toolsout/vv-ffmpeg.exe tools/toolsin/v-ffmpeg.exe avf.dll; do
  [ -x "$build/app/$part" ] || give_up "$build/app/$part has not been built"
done
rm -rf "$app"; mkdir -p "$app"
cp -a "$build/app/kestrelix" "$build/app/tools" "$build/app/avf.dll" "$app/" || give_up "cannot copy the application"
if [ ! -s "$clip" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:duration=$seconds" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
    -c:a aac -shortest "$clip" || give_up "ffmpeg could not make the clip"
fi

# The tests' X server starter: it prints the display once the server answers
# (or gives up, ending its output) and ends the server when told or when this
# script ends.
starter=${KX_XVFB_START:-$build/tests/support/xvfb-start}
[ -x "$starter" ] || give_up "the X server starter $starter has not been built"
rm -f "$work/display"
mkfifo "$work/display" || give_up "cannot make $work/display"
"$starter" --screen 1280x1024x24 >"$work/display" &
xvfb_pid=$!
read -r DISPLAY <"$work/display" || give_up "no X server (the starter's reason is above)"
export DISPLAY

# The media tool's processes: with "work", the probe, the grabs and the
# conversions; with "warm", the warm grabber, which the window starts beside
# the first frame for the time bar (it runs with -kx-serve).
media_tool_pids() {
  local pid serving
  for pid in $(find /proc/[0-9]*/exe -maxdepth 0 -lname "$app/tools/*" 2>/dev/null | cut -d/ -f3); do
    serving=work
    tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qx -- -kx-serve && serving=warm
    [ "$serving" = "$1" ] && echo "$pid"
  done
}
tool_pids() { media_tool_pids work; }
warm_grabber_pids() { media_tool_pids warm; }
# stat_times: "<own ticks> <reaped children's ticks>" of Kestrelix.
stat_times() { sed 's/.*) //' "/proc/$kx_pid/stat" | awk '{ print $12 + $13, $14 + $15 }'; }
wait_until() {  # seconds command...
  local until=$((SECONDS + $1)); shift
  until "$@"; do ((SECONDS < until)) || return 1; sleep 0.1; done
}
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
some() { [ -n "$("$@")" ]; }
none() { [ -z "$("$@")" ]; }

(cd "$app" && exec env -u QT_SCALE_FACTOR -u QT_STYLE_OVERRIDE QT_QPA_PLATFORM=xcb \
  XDG_CONFIG_HOME="$work/config" ./kestrelix) >"$work/kestrelix.log" 2>&1 &
kx_pid=$!
wait_until 60 some window '^Kestrelix$' || give_up "no Kestrelix window"
eval "$(xdotool getwindowgeometry --shell "$(window '^Kestrelix$')")"
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1 && xdotool mousemove --sync 3 3; }

click 129 76  # Select Video
wait_until 60 some window '^Open$' || give_up "no open-file dialog"
xdotool windowfocus --sync "$(window '^Open$')" type --delay 20 "$clip"
xdotool key Return
wait_until 30 none window '^Open$' || give_up "the dialog did not close"
sleep 3  # the probe and the first frame
none tool_pids || wait_until 30 none tool_pids || give_up "the probe did not end"
# The warm grabber ends after its idle minute; the program reaps it, and its
# time would then count as a conversion's.
wait_until 90 none warm_grabber_pids || give_up "the warm grabber did not end after its idle minute"

hz=$(getconf CLK_TCK)
shares=() own_total=0 kids_total=0
for ((r = 1; r <= rounds; r++)); do
  rm -f "$app/converted_files/"*
  read -r own0 kids0 < <(stat_times)
  start=$SECONDS
  click 129 108  # Resize
  wait_until 15 some tool_pids || give_up "round $r: no tool process after Resize"
  wait_until $((seconds * 20)) none tool_pids || give_up "round $r: the conversion did not end"
  sleep 0.5  # Kestrelix reaps its tool and draws the full bar
  read -r own1 kids1 < <(stat_times)
  [ "$(xdotool search --onlyvisible --name '^Kestrelix$' | wc -l)" = 1 ] || give_up "round $r: a message box"
  output=$(find "$app/converted_files" -type f -size +10k | head -n 1)
  [ -n "$output" ] || give_up "round $r: no output file"
  share=$(awk -v o=$((own1 - own0)) -v k=$((kids1 - kids0)) 'BEGIN { printf "%.4f", (k > 0) ? 100 * o / k : 100 }')
  echo "  round $r: $((SECONDS - start)) s, Kestrelix $(((own1 - own0) * 1000 / hz)) ms ($((own1 - own0)) ticks)," \
    "its tools $(((kids1 - kids0) * 1000 / hz)) ms ($((kids1 - kids0)) ticks): $share %"
  shares+=("$share")
  own_total=$((own_total + own1 - own0)) kids_total=$((kids_total + kids1 - kids0))
done

read -r lo hi < <(printf '%s\n' "${shares[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[1], v[NR] }')
total=$(awk -v o="$own_total" -v k="$kids_total" 'BEGIN { printf "%.3f", (k > 0) ? 100 * o / k : 100 }')
limit=$(at_most 1)
# Every round under the limit too: rounds on both sides of it say the run
# could not tell the share from the limit, whatever their total says.
holds=$(awk -v m="$total" -v h="$hi" -v l="$limit" 'BEGIN { print (m < l && h < l) ? 1 : 0 }')
verdict_row "$holds" "Kestrelix share of tool processor time (real program)" \
  "$total % over $rounds conversions ($((own_total * 1000 / hz)) ms of $((kids_total * 1000 / hz)) ms, $own_total of $kids_total ticks; rounds $lo..$hi %)" \
  "< $limit %, every round too"
