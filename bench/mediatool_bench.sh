#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The media tool against plain Debian FFmpeg doing the same work, on a
# 1280x720 clip of 12 seconds made here:
#   - conversion wall time for each of Kestrelix's option sets A, B, C, D
#     (target: at most 3 % above the plain ffmpeg command);
#   - probe + frame grab wall time (target: at most 15 % above plain ffprobe
#     plus a one-frame ffmpeg);
#   - the work of each conversion, both sides: every output timed is checked
#     (bench/output_check.sh: the target size, the clip's length, a full
#     decode), and the tool's must be the plain side's work: the same encoder,
#     the same frames, a size within 3 %;
#   - quality of the -sameq output: SSIM against the source (scaled to the
#     target size with lanczos), judged against an independent reference:
#     FFmpeg's own defaults for the same output container and size (the
#     tool's at most 0.005 lower);
#   - the noise of every timed figure: the ratios' interquartile range must be
#     within 5 %, or the run could not have seen a 5 % slowdown and the row
#     does not hold.
# Usage: bench/mediatool_bench.sh <build-dir>
# MEDIATOOL_BENCH_REPS (default 7) paired rounds of each conversion, the
# median of the tool/plain ratios counts; MEDIATOOL_BENCH_GRABS (default 30)
# probes + grabs on each side, paired in rounds of five.
# Each figure is judged on wall time and on processor time alike.
#
# Every timed command, on both sides, runs on one and the same processor
# (taskset). On a small virtual machine FFmpeg's threads make a run's time
# wander by up to a tenth, which no handful of rounds averages out; on one
# processor it wanders by a few hundredths. It asks nothing less of the tool:
# whatever the tool does beside FFmpeg is done on that processor too.
set -euo pipefail
# shellcheck source=bench/verdict.sh
. "$(dirname "$0")/verdict.sh"

build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
app=$build/app
# Seven rounds, each tool-plain-plain-tool (or plain-tool-tool-plain), so a
# machine that slows down or speeds up within a round weighs on both sides
# alike; a stray round on either side does not move the median.
reps=${MEDIATOOL_BENCH_REPS:-7}
grabs=${MEDIATOOL_BENCH_GRABS:-30}
work=$build/bench-tmp/mediatool
mkdir -p "$work/converted_files" "$work/plain" "$work/tempf"
for tool in "$app/tools/toolsin/v-ffmpeg.exe" "$app/tools/toolsout/vv-ffmpeg.exe"; do
  [ -x "$tool" ] || { echo "missing $tool: build the target kx_media_tools first" >&2; exit 1; }
done

seconds=12
src=$work/holiday-grain-${seconds}s.mp4
if [ ! -s "$src" ]; then
  echo "making a 1280x720, $seconds s source clip with a light film grain..."
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds,noise=alls=2:allf=t" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
    -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p -c:a aac -shortest "$src"
fi

# The processor every timed command runs on: the last one this script may use.
cpu=$(taskset -pc $$ | grep -o '[0-9]*$')
[ -n "$cpu" ] || { echo "taskset did not tell which processors this script may use" >&2; exit 1; }

# measure <expected exit code> <command...>: prints "<wall s> <cpu s>", the
# processor time being the child's user + system time; what the command
# printed is left in $work/output.txt. Any other exit code than the expected
# one, compared whole, ends the benchmark.
measure() {
  local expected=$1 code=0
  shift
  TIMEFORMAT='%R %U %S'
  { time taskset -c "$cpu" "$@" >"$work/output.txt" 2>&1 || code=$?; } 2>"$work/time.txt"
  if [ "$code" != "$expected" ]; then
    echo "failed with exit code $code (expected $expected): $*" >&2
    tail -n 5 "$work/output.txt" >&2
    exit 1
  fi
  awk 'NR == 1 { printf "%.3f %.3f", $1, $2 + $3 }' "$work/time.txt"
}
add() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }
# take <expected exit code> <command...>: measure, the figures in $took_wall
# and $took_cpu.
took_wall=0 took_cpu=0
take() {
  local result
  result=$(measure "$@") || exit 1
  read -r took_wall took_cpu <<<"$result"
}
# reported <what>: a probe's report in $work/output.txt names the source's
# length and picture, as Kestrelix reads them; an exit code alone cannot tell
# (the probe exits 1 on success, as an FFmpeg without an output file does).
reported() {
  if ! grep -q "Duration: 00:00:$seconds" "$work/output.txt" || ! grep -q 'Video: .* 1280x720' "$work/output.txt"; then
    echo "the $1 printed no report of the source's length and picture:" >&2
    tail -n 5 "$work/output.txt" >&2
    exit 1
  fi
}
# spread <ratio>...: "<median> <min> <max>" of the ratios; fails on none.
# spread <ratio>...: "<median> <min> <max> <lower quartile> <upper quartile>"
# of the ratios; fails on none.
spread() {
  [ $# -gt 0 ] || { echo "no samples" >&2; return 1; }
  printf '%s\n' "$@" | sort -g | awk '
    function at(q,   i, f) { i = 1 + q * (NR - 1); f = int(i); return v[f] + (i - f) * (v[f + 1] - v[f]) }
    { v[NR] = $1 } END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.4f %.4f %.4f %.4f %.4f", m, v[1], v[NR], at(0.25), at(0.75) }'
}
failures=0
# judge <name> <limit %> <what> <ratio>...: one verdict row on the median of the
# paired ratios (tool over plain, one per round). It holds only when the
# middle half of the ratios lies within 5 % (interquartile range): a noisier
# run could not have told a 5 % slowdown from chance.
readonly noise_limit=5
judge() {
  local name=$1 limit=$2 what=$3 s med lo hi q1 q3 holds
  shift 3
  s=$(spread "$@") || { verdict_row 0 "$name" "no samples" "<= +$limit %" || failures=1; return; }
  read -r med lo hi q1 q3 <<<"$s"
  limit=$(at_most "$limit")
  holds=$(awk -v m="$med" -v l="$limit" -v q1="$q1" -v q3="$q3" -v n="$noise_limit" \
    'BEGIN { print ((m - 1) * 100 <= l && (q3 - q1) * 100 <= n) ? 1 : 0 }')
  verdict_row "$holds" "$name" \
    "$(awk -v m="$med" -v a="$lo" -v b="$hi" -v q1="$q1" -v q3="$q3" -v w="$what" -v n=$# 'BEGIN {
        printf "%s %+.1f %% over plain (median of %d paired rounds, %+.1f..%+.1f %%, middle half %+.1f..%+.1f %%)",
          w, (m - 1) * 100, n, (a - 1) * 100, (b - 1) * 100, (q1 - 1) * 100, (q3 - 1) * 100 }')" \
    "<= +$limit %, middle half within $noise_limit %" || failures=1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.5f", (b > 0) ? a / b : 1e9 }'; }

# The bench times byte-identical copies under names of their own, so that a
# process list tells them apart from the tools of a Kestrelix that is running.
vv=$work/mediatool-bench-convert
probe=$work/mediatool-bench-probe
cp "$app/tools/toolsout/vv-ffmpeg.exe" "$vv"
cp "$app/tools/toolsin/v-ffmpeg.exe" "$probe"

w=960 h=540
# What each option set means in plain FFmpeg 5.1 (the tool's own translation,
# written out by hand): the same filters, encoders and quality settings.
# tool_cmd / plain_cmd / default_cmd <set>: the command in the array cmd; its
# output file is the last word. (Called by name, as "${side}_cmd".)
# shellcheck disable=SC2317
tool_cmd() {
  cmd=("$vv" -i "$src" -sameq -s "${w}x$h")
  case $1 in
    A) cmd+=(-y "$work/converted_files/resized-A.mp4") ;;
    B) cmd+=(-vcodec wmv2 -deinterlace -sameq -ar 44100 -ac 2 -y "$work/converted_files/resized-B.mp4") ;;
    C) cmd+=(-vcodec wmv2 -deinterlace -sameq -ar 44100 -ac 2 -y "$work/converted_files/resized-C.mp4.avi") ;;
    D) cmd+=(-vcodec wmv2 -ar 44100 -y -r 25 "$work/converted_files/resized-D.mp4") ;;
  esac
}
# shellcheck disable=SC2317
plain_cmd() {
  cmd=(ffmpeg -nostdin -hide_banner -y -i "$src")
  case $1 in
    A) cmd+=(-c:v libx264 -vf "scale=$w:$h,setsar=1" -crf 18 -pix_fmt yuv420p -c:a aac "$work/plain/A.mp4") ;;
    B) cmd+=(-c:v libx264 -vf "yadif=deint=interlaced,scale=$w:$h,setsar=1" -crf 18 -pix_fmt yuv420p -c:a aac
      -ar 44100 -ac 2 "$work/plain/B.mp4") ;;
    C) cmd+=(-c:v wmv2 -vf "yadif=deint=interlaced,scale=$w:$h,setsar=1" -q:v 2 -c:a libmp3lame -ar 44100 -ac 2
      "$work/plain/C.avi") ;;
    D) cmd+=(-c:v libx264 -vf "scale=$w:$h,setsar=1" -crf 18 -pix_fmt yuv420p -r 25 -c:a aac -ar 44100
      "$work/plain/D.mp4") ;;
  esac
}
# The quality reference, written without looking at the tool: FFmpeg's own
# defaults (encoders and their quality) for the set's output container, at the
# target size and with the set's frame rate and sound.
default_cmd() {
  cmd=(ffmpeg -nostdin -hide_banner -v error -y -i "$src" -s "${w}x$h")
  case $1 in
    A) cmd+=("$work/defaults/A.mp4") ;;
    B) cmd+=(-ar 44100 -ac 2 "$work/defaults/B.mp4") ;;
    C) cmd+=(-ar 44100 -ac 2 "$work/defaults/C.avi") ;;
    D) cmd+=(-ar 44100 -r 25 "$work/defaults/D.mp4") ;;
  esac
}
output_of() { # <side> <set>
  "${1}_cmd" "$2"
  printf '%s' "${cmd[-1]}"
}
# check_output <side> <set>: output_check.sh's facts of that side's output;
# a conversion that did not do its whole work ends the benchmark.
check_output() {
  bash "$(dirname "$0")/output_check.sh" "$(output_of "$1" "$2")" "$w" "$h" "$seconds" ||
    { echo "the $1 side of set $2 did not do its work" >&2; return 1; }
}

# frame_grabbed <file> <what>: a JPEG of the target's source size.
frame_grabbed() {
  [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$1")" = 1280,720 ] || {
    echo "the $2 wrote no 1280x720 picture to $1" >&2
    exit 1
  }
}

# Frames are compared in order (by index, not by timestamp): FFmpeg 5.1's AVI
# output with mp3 audio leaves a gap in the video timestamps after the first
# frame (plain ffmpeg does the same), which would otherwise pair each frame
# with its neighbour and measure the film grain instead of the picture.
ssim() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$src" \
    -lavfi "[0:v]setpts=N/25/TB[out];[1:v]scale=$w:$h:flags=lanczos,setsar=1,setpts=N/25/TB[ref];[out][ref]ssim" \
    -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

echo "media tool benchmark: source $src (1280x720, $seconds s), target ${w}x$h, $reps paired rounds per set," \
  "on processor $cpu"
for set in A B C D; do
  walls=() cpus=() tool_facts="" plain_facts=""
  for ((r = 0; r < reps; r++)); do
    # Each side twice, tool-plain-plain-tool or the other way round, so that
    # neither always runs on a warm cache.
    order="tool plain plain tool"
    ((r % 2 == 0)) || order="plain tool tool plain"
    t=0 tc=0 p=0 pc=0 runs=
    for side in $order; do
      "${side}_cmd" "$set"
      rm -f "${cmd[-1]}"
      take 0 "${cmd[@]}"
      facts=$(check_output "$side" "$set") || exit 1
      if [ "$side" = tool ]; then tool_facts=$facts; else plain_facts=$facts; fi
      runs+=" $side ${took_wall}s"
      if [ "$side" = tool ]; then
        t=$(add "$t" "$took_wall") tc=$(add "$tc" "$took_cpu")
      else
        p=$(add "$p" "$took_wall") pc=$(add "$pc" "$took_cpu")
      fi
    done
    echo "  set $set round $r:$runs (processor: tool ${tc}s, plain ${pc}s)"
    walls+=("$(ratio "$t" "$p")"); cpus+=("$(ratio "$tc" "$pc")")
  done
  same_work "conversion set $set, work" "$tool_facts" "$plain_facts" 3 || failures=1
  judge "conversion set $set, wall" 3 "wall time" "${walls[@]}"
  judge "conversion set $set, processor" 3 "processor time" "${cpus[@]}"
done

# Each round: five probes and grabs by the tool against five by plain
# ffprobe/ffmpeg, in alternating order; a round's figure is the pair's ratio.
walls=() cpus=()
for ((i = 0; i < grabs / 5; i++)); do
  tw=0 twc=0 pw=0 pwc=0
  for ((k = 0; k < 5; k++)); do
    second=$((1 + (i * 5 + k) % (seconds - 2)))
    tool_side() {
      # The probe ends with 1, as an FFmpeg without an output file does: its
      # report is what tells that it did its work.
      take 1 "$probe" -i "$src"
      reported "tool's probe"
      tw=$(add "$tw" "$took_wall") twc=$(add "$twc" "$took_cpu")
      rm -f "$work/tempf/tempfr.jpg"
      take 0 "$vv" -ss "$second" -i "$src" -y -an -vframes 1 -f mjpeg "$work/tempf/tempfr.jpg"
      frame_grabbed "$work/tempf/tempfr.jpg" "tool's grab"
      tw=$(add "$tw" "$took_wall") twc=$(add "$twc" "$took_cpu")
    }
    plain_side() {
      take 0 ffprobe -hide_banner -i "$src"
      reported "plain ffprobe"
      pw=$(add "$pw" "$took_wall") pwc=$(add "$pwc" "$took_cpu")
      rm -f "$work/plain/frame.jpg"
      take 0 ffmpeg -nostdin -hide_banner -ss "$second" -i "$src" -y -an -frames:v 1 -q:v 3 -f mjpeg "$work/plain/frame.jpg"
      frame_grabbed "$work/plain/frame.jpg" "plain grab"
      pw=$(add "$pw" "$took_wall") pwc=$(add "$pwc" "$took_cpu")
    }
    if ((k % 2 == 0)); then tool_side; plain_side; else plain_side; tool_side; fi
  done
  walls+=("$(ratio "$tw" "$pw")"); cpus+=("$(ratio "$twc" "$pwc")")
done
judge "probe + frame grab, wall" 15 "wall time" "${walls[@]}"
judge "probe + frame grab, processor" 15 "processor time" "${cpus[@]}"

# The measure is FFmpeg's own defaults for the same container and size: the
# tool's -sameq may cost at most 0.005 of their SSIM, both against the source.
mkdir -p "$work/defaults"
for set in A B C D; do
  default_cmd "$set"
  "${cmd[@]}" || { echo "FFmpeg's defaults for set $set failed: ${cmd[*]}" >&2; exit 1; }
  check_output default "$set" >/dev/null || exit 1
  t=$(ssim "$(output_of tool "$set")") p=$(ssim "$(output_of default "$set")")
  if [ -z "$t" ] || [ -z "$p" ]; then
    verdict_row 0 "sameq quality set $set" "no SSIM figure from ffmpeg (tool '$t', defaults '$p')" \
      ">= defaults - 0.005" || failures=1
    continue
  fi
  limit=$(awk -v p="$p" -v d="$(at_most 0.005)" 'BEGIN { printf "%.6f", p - d }')
  holds=$(awk -v t="$t" -v l="$limit" 'BEGIN { print (t >= l) ? 1 : 0 }')
  verdict_row "$holds" "sameq quality set $set" \
    "SSIM against the source: tool $t, FFmpeg's defaults for the container $p" \
    ">= defaults - $(at_most 0.005) = $limit" || failures=1
done
exit $failures
