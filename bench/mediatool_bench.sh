#!/usr/bin/env bash
# The media tool against plain Debian FFmpeg doing the same work, on a
# 1280x720 clip of 20 seconds made here:
#   - conversion wall time for each of Kestrelix's option sets A, B, C, D
#     (target: at most 3 % above the plain ffmpeg command);
#   - probe + frame grab wall time (target: at most 15 % above plain ffprobe
#     plus a one-frame ffmpeg);
#   - quality of the -sameq output: SSIM against a plain lanczos scale of the
#     source (target: 0.97 or better for each set).
# Usage: bench/mediatool_bench.sh <build-dir>
# MEDIATOOL_BENCH_REPS (default 2) runs of each conversion, the fastest counts;
# MEDIATOOL_BENCH_GRABS (default 20) probe + grab rounds, summed.
set -euo pipefail

build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
app=$build/app
reps=${MEDIATOOL_BENCH_REPS:-2}
grabs=${MEDIATOOL_BENCH_GRABS:-20}
work=$build/bench-tmp/mediatool
mkdir -p "$work/converted_files" "$work/plain" "$work/tempf"
for tool in "$app/tools/toolsin/v-ffmpeg.exe" "$app/tools/toolsout/vv-ffmpeg.exe"; do
  [ -x "$tool" ] || { echo "missing $tool: build the target kx_media_tools first" >&2; exit 1; }
done

src=$work/holiday.mp4
if [ ! -s "$src" ]; then
  echo "making a 1280x720, 20 s source clip..."
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=20,noise=alls=4:allf=t+u" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
    -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p -c:a aac -shortest "$src"
fi

now() { date +%s.%N; }
# Runs "$@" with its output discarded; prints the wall seconds.
timed() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
minimum() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
verdict() {  # verdict <tool> <plain> <limit %>
  awk -v t="$1" -v p="$2" -v lim="$3" 'BEGIN {
    d = (t - p) / p * 100
    printf "tool %.2f s, plain ffmpeg %.2f s, %+.1f %% (target <= %d %%) %s\n", t, p, d, lim, (d <= lim) ? "OK" : "MISSED" }'
}

w=960 h=540
vv=$app/tools/toolsout/vv-ffmpeg.exe
# What each option set means in plain FFmpeg 5.1 (the tool's own translation,
# written out by hand): the same filters, encoders and quality settings.
tool_cmd() {
  case $1 in
    A) echo "$vv -i $src -sameq -s ${w}x$h -y $work/converted_files/resized-A.mp4" ;;
    B) echo "$vv -i $src -sameq -s ${w}x$h -vcodec wmv2 -deinterlace -sameq -ar 44100 -ac 2 -y $work/converted_files/resized-B.mp4" ;;
    C) echo "$vv -i $src -sameq -s ${w}x$h -vcodec wmv2 -deinterlace -sameq -ar 44100 -ac 2 -y $work/converted_files/resized-C.mp4.avi" ;;
    D) echo "$vv -i $src -sameq -s ${w}x$h -vcodec wmv2 -ar 44100 -y -r 25 $work/converted_files/resized-D.mp4" ;;
  esac
}
plain_cmd() {
  local common="ffmpeg -nostdin -hide_banner -y -i $src"
  case $1 in
    A) echo "$common -c:v libx264 -vf scale=$w:$h,setsar=1 -crf 18 -pix_fmt yuv420p -c:a aac $work/plain/A.mp4" ;;
    B) echo "$common -c:v libx264 -vf yadif=deint=interlaced,scale=$w:$h,setsar=1 -crf 18 -pix_fmt yuv420p -c:a aac -ar 44100 -ac 2 $work/plain/B.mp4" ;;
    C) echo "$common -c:v wmv2 -vf yadif=deint=interlaced,scale=$w:$h,setsar=1 -q:v 2 -c:a libmp3lame -ar 44100 -ac 2 $work/plain/C.avi" ;;
    D) echo "$common -c:v libx264 -vf scale=$w:$h,setsar=1 -crf 18 -pix_fmt yuv420p -r 25 -c:a aac -ar 44100 $work/plain/D.mp4" ;;
  esac
}
tool_output() { tool_cmd "$1" | awk '{ print $NF }'; }

ssim() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$src" \
    -lavfi "[1:v]scale=$w:$h:flags=lanczos,setsar=1[ref];[0:v][ref]ssim" -f null - 2>&1 |
    sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

echo "media tool benchmark: source $src (1280x720, 20 s), target ${w}x$h, fastest of $reps runs"
for set in A B C D; do
  best_tool="" best_plain=""
  for ((r = 0; r < reps; r++)); do
    # Alternate the order so that neither side always runs on a warm cache.
    if ((r % 2 == 0)); then
      t=$(timed $(tool_cmd $set)); p=$(timed $(plain_cmd $set))
    else
      p=$(timed $(plain_cmd $set)); t=$(timed $(tool_cmd $set))
    fi
    best_tool=$(minimum "$t" "$best_tool")
    best_plain=$(minimum "$p" "$best_plain")
  done
  echo "conversion set $set: $(verdict "$best_tool" "$best_plain" 3)"
done

probe=$app/tools/toolsin/v-ffmpeg.exe
tool_total=0 plain_total=0
for ((i = 0; i < grabs; i++)); do
  second=$((1 + i % 18))
  t1=$(timed "$probe" -i "$src")
  t2=$(timed "$vv" -ss $second -i "$src" -y -an -vframes 1 -f mjpeg "$work/tempf/tempfr.jpg")
  p1=$(timed ffprobe -hide_banner -i "$src")
  p2=$(timed ffmpeg -nostdin -hide_banner -ss $second -i "$src" -y -an -frames:v 1 -q:v 3 -f mjpeg "$work/plain/frame.jpg")
  tool_total=$(awk -v a="$tool_total" -v b="$t1" -v c="$t2" 'BEGIN { print a + b + c }')
  plain_total=$(awk -v a="$plain_total" -v b="$p1" -v c="$p2" 'BEGIN { print a + b + c }')
done
echo "probe + frame grab ($grabs rounds): $(verdict "$tool_total" "$plain_total" 15)"

for set in A B C D; do
  s=$(ssim "$(tool_output $set)")
  awk -v s="$s" -v set="$set" 'BEGIN {
    printf "sameq quality set %s: SSIM %.4f against a plain lanczos scale (target >= 0.97) %s\n", set, s, (s >= 0.97) ? "OK" : "MISSED" }'
done
