#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Fit in N MB" against the plain two-pass command a careful user would type
# for the same limit: the video rate from the calculator formula (the limit in
# kilobits over the length, less the audio rate they ask for, the same the
# tool asks for: 128 kb/s for stereo, 256 kb/s for 5.1, none for a silent
# source), then `-pass 1` to the null muxer and `-pass 2` to the file, the
# same encoder and size. Over eight kinds of source (H.264 1080p with much
# motion, a still talking head, 4K, HEVC 10-bit portrait, WMV2 in AVI,
# MPEG-2, a silent one, one with 5.1 sound) and the limits 8, 10, 25 and
# 64 MB it measures
#   - how often each side lands over the limit (target: the tool never);
#   - how close under the tool lands (target: at least 90 % wherever the
#     encoder can use the limit at all, that is where the plain side, which
#     asks for the whole limit, reaches 90 %);
#   - SSIM against the source, mean over the cases (target: at least the
#     plain side's);
#   - wall time, median of the tool/plain ratios (target: at most 1.1x).
#
# So that it runs in minutes, the sources are short (FIT_BENCH_SECONDS,
# default 1) and the results small (640x360, portrait 360x640): each limit
# is taken as meant for a video of FIT_BENCH_AS_SECONDS (default 120, a
# 2-minute clip) and scaled to the short source, so that both sides get the
# bits per second the full limit gives such a clip (8 MB: 533 kb/s, 64 MB:
# 4.3 Mb/s). FIT_BENCH_LIMITS (default "8 10 25 64") are the limits in MB,
# FIT_BENCH_SOURCES a choice of the sources' file names (default all).
# Every timed command runs on one processor (taskset), as in
# mediatool_bench.sh.
# Usage: bench/fit_bench.sh <build-dir>
set -euo pipefail
# shellcheck source=bench/verdict.sh
. "$(dirname "$0")/verdict.sh"

build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
tool=$build/app/tools/toolsout/vv-ffmpeg.exe
[ -x "$tool" ] || { echo "missing $tool: build the target kx_media_tools first" >&2; exit 1; }
seconds=${FIT_BENCH_SECONDS:-1}
as_seconds=${FIT_BENCH_AS_SECONDS:-120}
limits=${FIT_BENCH_LIMITS:-"8 10 25 64"}
sources=${FIT_BENCH_SOURCES:-"motion.mp4 talking.mp4 uhd.mp4 portrait.mp4 wmv2.avi mpeg2.mpg silent.mkv surround.mp4"}
work=$build/bench-tmp/fit-$seconds
mkdir -p "$work"
cpu=$(taskset -pc $$ | grep -o '[0-9]*$')

stereo=(-f lavfi -i "anoisesrc=color=pink:sample_rate=48000:duration=$seconds" -ac 2)
# make_source <file> <video filter> <encoding and audio options...>
make_source() {
  local file=$1 filter=$2
  shift 2
  [ -s "$work/$file" ] && return
  ffmpeg -nostdin -v error -y -f lavfi -i "$filter,format=yuv420p" "$@" -t "$seconds" "$work/.$file" &&
    mv "$work/.$file" "$work/$file"
}
t=$seconds
make_source motion.mp4 "testsrc2=size=1920x1080:rate=25:duration=$t,noise=alls=12:allf=t" "${stereo[@]}" \
  -c:v libx264 -preset veryfast -crf 16 -bf 3 -c:a aac
make_source talking.mp4 "smptehdbars=size=1280x720:rate=25:duration=${t}[bg];testsrc2=size=160x160:rate=25[f];[bg][f]overlay=x=560+20*sin(t):y=280:shortest=1" \
  "${stereo[@]}" -c:v libx264 -preset veryfast -crf 16 -c:a aac
make_source uhd.mp4 "testsrc2=size=3840x2160:rate=25:duration=$t,noise=alls=6:allf=t" "${stereo[@]}" \
  -c:v libx264 -preset ultrafast -crf 18 -c:a aac
make_source portrait.mp4 "testsrc2=size=1080x1920:rate=25:duration=$t,noise=alls=8:allf=t" "${stereo[@]}" \
  -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hvc1 -x265-params log-level=error -c:a aac
make_source wmv2.avi "testsrc2=size=640x480:rate=25:duration=$t,noise=alls=8:allf=t" "${stereo[@]}" \
  -c:v wmv2 -b:v 3M -c:a wmav2
make_source mpeg2.mpg "testsrc2=size=720x576:rate=25:duration=$t,noise=alls=8:allf=t" "${stereo[@]}" \
  -c:v mpeg2video -b:v 6M -c:a mp2
make_source silent.mkv "testsrc2=size=1280x720:rate=25:duration=$t,noise=alls=8:allf=t" \
  -c:v libx264 -preset veryfast -crf 16
make_source surround.mp4 "testsrc2=size=1280x720:rate=25:duration=$t,noise=alls=8:allf=t" \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:duration=$t" -ac 6 -c:v libx264 -preset veryfast -crf 16 -c:a aac

# timed <command...>: its wall seconds; "failed" when it exits non-zero.
timed() {
  local start end
  start=$(date +%s.%N)
  taskset -c "$cpu" "$@" >"$work/last.log" 2>&1 || { echo failed; return; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
# ssim <output> <source> <width> <height>
ssim() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" \
    -lavfi "[0:v]format=yuv420p,setpts=N/25/TB[out];[1:v]scale=$3:$4:flags=lanczos,format=yuv420p,setsar=1,setpts=N/25/TB[ref];[out][ref]ssim" \
    -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

echo "fit benchmark: sources of $seconds s (reduced, so that it runs in minutes), each limit scaled as meant for" \
  "a $as_seconds-s video; limits $limits MB; results 640x360 (portrait 360x640); on processor $cpu"
printf '%-9s %3s %9s | %9s %6s %6s %7s | %9s %6s %6s %7s\n' source MB "bytes" "tool" share SSIM wall plain share SSIM wall
tool_over=0 plain_over=0 tool_failed=0 closest=2 usable=0 ratios=() tool_ssims=() plain_ssims=()
for file in $sources; do
  src=$work/$file
  source=${file%.*}
  w=640 h=360 audio=128000
  [ "$source" = portrait ] && w=360 h=640
  [ "$source" = silent ] && audio=0
  [ "$source" = surround ] && audio=256000
  for mb in $limits; do
    limit=$(awk -v m="$mb" -v s="$seconds" -v a="$as_seconds" 'BEGIN { printf "%d", m * 1000000 * s / a }')
    out=$work/resized-$source-$mb.mp4 plain=$work/plain-$source-$mb.mp4
    rm -f "$out" "$plain" "$work"/passlog*
    tw=$(timed "$tool" -i "$src" -sameq -s ${w}x$h -y -fit_bytes "$limit" "$out")
    if [ "$tw" = failed ]; then
      tool_failed=$((tool_failed + 1))
      echo "tool failed on $source at $mb MB:"; tail -3 "$work/last.log"
      continue
    fi
    # The calculator: total bits over the length, less the audio.
    rate=$(awk -v b="$limit" -v s="$seconds" -v a="$audio" 'BEGIN { printf "%d", b * 8 / s - a }')
    sound=(-an)
    [ "$audio" -gt 0 ] && sound=(-c:a aac -b:a "$audio")
    common=(-nostdin -hide_banner -v error -y -i "$src" -vf "scale=$w:$h,setsar=1" -c:v libx264 -pix_fmt yuv420p
            -b:v "$rate" -passlogfile "$work/passlog")
    p1=$(timed ffmpeg "${common[@]}" -pass 1 -an -f null /dev/null)
    p2=$(timed ffmpeg "${common[@]}" -pass 2 "${sound[@]}" "$plain")
    if [ "$p1" = failed ] || [ "$p2" = failed ]; then
      echo "plain two-pass failed on $source at $mb MB" >&2
      exit 1
    fi
    pw=$(awk -v a="$p1" -v b="$p2" 'BEGIN { printf "%.3f", a + b }')
    tb=$(stat -c %s "$out") pb=$(stat -c %s "$plain")
    ts=$(ssim "$out" "$src" $w $h) ps=$(ssim "$plain" "$src" $w $h)
    [ "$tb" -gt "$limit" ] && tool_over=$((tool_over + 1))
    [ "$pb" -gt "$limit" ] && plain_over=$((plain_over + 1))
    if [ "$pb" -ge $((limit * 9 / 10)) ]; then
      closest=$(awk -v c="$closest" -v b="$tb" -v l="$limit" 'BEGIN { r = b / l; print (r < c) ? r : c }')
      usable=$((usable + 1))
    fi
    ratios+=("$(awk -v a="$tw" -v b="$pw" 'BEGIN { printf "%.4f", a / b }')")
    tool_ssims+=("$ts") plain_ssims+=("$ps")
    printf '%-9s %3s %9s | %9s %5.1f%% %6s %6.1fs | %9s %5.1f%% %6s %6.1fs\n' "$source" "$mb" "$limit" "$tb" \
      "$(awk -v b="$tb" -v l="$limit" 'BEGIN { print b * 100 / l }')" "$ts" "$tw" "$pb" \
      "$(awk -v b="$pb" -v l="$limit" 'BEGIN { print b * 100 / l }')" "$ps" "$pw"
  done
done
cases=${#ratios[@]}
mean() { printf '%s\n' "$@" | awk '{ s += $1 } END { printf "%.4f", NR ? s / NR : 0 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
failures=0
verdict_row "$([ "$tool_over" = 0 ] && [ "$tool_failed" = 0 ] && [ "$cases" -gt 0 ] && echo 1 || echo 0)" \
  "fit results over the limit" \
  "tool $tool_over of $cases (failed $tool_failed); plain two-pass $plain_over of $cases" "tool: none" || failures=1
floor=$(at_least 0.9)
verdict_row "$(awk -v c="$closest" -v f="$floor" -v u="$usable" 'BEGIN { print (u > 0 && c >= f) ? 1 : 0 }')" \
  "fit closeness under the limit" \
  "tool's smallest result $(awk -v c="$closest" 'BEGIN { printf "%.1f", c * 100 }') % of its limit ($usable of $cases cases the encoder can fill)" \
  "at least $(awk -v f="$floor" 'BEGIN { printf "%.0f", f * 100 }') %" || failures=1
tm=$(mean "${tool_ssims[@]}") pm=$(mean "${plain_ssims[@]}")
verdict_row "$(awk -v t="$tm" -v p="$pm" -v s="$kx_scale" -v n="$cases" 'BEGIN { if (s <= 0) s = 1; print (n > 0 && t >= p / s) ? 1 : 0 }')" \
  "fit SSIM against the source" "tool $tm, plain two-pass $pm (mean of $cases)" "at least the plain two-pass's" ||
  failures=1
med=$(median "${ratios[@]}") most=$(at_most 1.1)
verdict_row "$(awk -v m="$med" -v l="$most" -v n="$cases" 'BEGIN { print (n > 0 && m <= l) ? 1 : 0 }')" "fit wall time" \
  "tool ${med}x the plain two-pass (median of $cases)" "at most ${most}x" || failures=1
exit $failures
