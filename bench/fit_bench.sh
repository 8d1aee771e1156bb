#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Fit in N MB" against the plain two-pass command a careful user would type
# for the same limit: the video rate from the calculator formula (the limit in
# kilobits over the length, less the audio's 128 kb/s), then `-pass 1` to the
# null muxer and `-pass 2` to the file, the same encoder and size. On the same
# sources and limits it measures
#   - how often each side lands over the limit (target: the tool never);
#   - how close under the tool lands (target: at least 90 % wherever the
#     encoder can use the limit at all, that is where the plain side, which
#     asks for the whole limit, reaches 90 %: a still picture at a generous
#     limit stays far under on both sides, at the encoder's finest quality);
#   - SSIM against the source, mean over the cases (target: at least the
#     plain side's);
#   - wall time, median of the tool/plain ratios (target: at most 1.1x).
# Usage: bench/fit_bench.sh <build-dir>
# FIT_BENCH_SECONDS (default 8) is each source's length; FIT_BENCH_LIMITS
# (default "1 2") the limits in MB. Every timed command runs on one
# processor (taskset), as in mediatool_bench.sh.
set -euo pipefail
# shellcheck source=bench/verdict.sh
. "$(dirname "$0")/verdict.sh"

build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
tool=$build/app/tools/toolsout/vv-ffmpeg.exe
[ -x "$tool" ] || { echo "missing $tool: build the target kx_media_tools first" >&2; exit 1; }
seconds=${FIT_BENCH_SECONDS:-8}
limits=${FIT_BENCH_LIMITS:-"1 2"}
work=$build/bench-tmp/fit
mkdir -p "$work"
cpu=$(taskset -pc $$ | grep -o '[0-9]*$')
w=960 h=540

# Two kinds of source: much motion with grain, and a still picture with one
# small moving part (a talking head).
make_source() {
  local name=$1 filter=$2
  [ -s "$work/$name.mp4" ] && return
  ffmpeg -nostdin -v error -y -f lavfi -i "$filter" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=48000:duration=$seconds" -ac 2 \
    -c:v libx264 -preset veryfast -crf 16 -bf 3 -pix_fmt yuv420p -c:a aac -shortest "$work/$name.mp4"
}
make_source motion "testsrc2=size=1280x720:rate=25:duration=$seconds,noise=alls=10:allf=t"
make_source talking "smptehdbars=size=1280x720:rate=25:duration=${seconds}[bg];testsrc2=size=160x160:rate=25[f];[bg][f]overlay=x=560+20*sin(t):y=280"

# timed <command...>: its wall seconds.
timed() {
  local start end
  start=$(date +%s.%N)
  taskset -c "$cpu" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
ssim() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" \
    -lavfi "[0:v]setpts=N/25/TB[out];[1:v]scale=$w:$h:flags=lanczos,setsar=1,setpts=N/25/TB[ref];[out][ref]ssim" \
    -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}

echo "fit benchmark: sources of $seconds s at 1280x720 to ${w}x$h, limits $limits MB, on processor $cpu"
printf '%-8s %5s | %10s %6s %7s %7s | %10s %6s %7s %7s\n' source MB "tool bytes" share SSIM wall "plain bytes" share SSIM wall
tool_over=0 plain_over=0 closest=2 usable=0 ratios=() tool_ssims=() plain_ssims=()
for source in motion talking; do
  src=$work/$source.mp4
  for mb in $limits; do
    limit=$((mb * 1000000))
    out=$work/resized-$source-$mb.mp4 plain=$work/plain-$source-$mb.mp4
    rm -f "$out" "$plain" "$work"/passlog*
    tw=$(timed "$tool" -i "$src" -sameq -s ${w}x$h -y -fit_bytes $limit "$out")
    # The calculator: total kilobits over the length, less the audio.
    rate=$(awk -v b="$limit" -v s="$seconds" 'BEGIN { printf "%d", b * 8 / s - 128000 }')
    common=(-nostdin -hide_banner -v error -y -i "$src" -vf "scale=$w:$h,setsar=1" -c:v libx264 -pix_fmt yuv420p
            -b:v "$rate" -passlogfile "$work/passlog")
    p1=$(timed ffmpeg "${common[@]}" -pass 1 -an -f null /dev/null)
    p2=$(timed ffmpeg "${common[@]}" -pass 2 -c:a aac -b:a 128k "$plain")
    pw=$(awk -v a="$p1" -v b="$p2" 'BEGIN { printf "%.3f", a + b }')
    tb=$(stat -c %s "$out") pb=$(stat -c %s "$plain")
    ts=$(ssim "$out" "$src") ps=$(ssim "$plain" "$src")
    [ "$tb" -gt "$limit" ] && tool_over=$((tool_over + 1))
    [ "$pb" -gt "$limit" ] && plain_over=$((plain_over + 1))
    if [ "$pb" -ge $((limit * 9 / 10)) ]; then
      closest=$(awk -v c="$closest" -v b="$tb" -v l="$limit" 'BEGIN { r = b / l; print (r < c) ? r : c }')
      usable=$((usable + 1))
    fi
    ratios+=("$(awk -v a="$tw" -v b="$pw" 'BEGIN { printf "%.4f", a / b }')")
    tool_ssims+=("$ts") plain_ssims+=("$ps")
    printf '%-8s %5s | %10s %5.1f%% %7s %6.1fs | %10s %5.1f%% %7s %6.1fs\n' "$source" "$mb" "$tb" \
      "$(awk -v b="$tb" -v l="$limit" 'BEGIN { print b * 100 / l }')" "$ts" "$tw" "$pb" \
      "$(awk -v b="$pb" -v l="$limit" 'BEGIN { print b * 100 / l }')" "$ps" "$pw"
  done
done
cases=${#ratios[@]}
mean() { printf '%s\n' "$@" | awk '{ s += $1 } END { printf "%.4f", s / NR }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
failures=0
verdict_row "$([ "$tool_over" = 0 ] && echo 1 || echo 0)" "fit results over the limit" \
  "tool $tool_over of $cases; plain two-pass $plain_over of $cases" "tool: none" || failures=1
floor=$(at_least 0.9)
verdict_row "$(awk -v c="$closest" -v f="$floor" -v u="$usable" 'BEGIN { print (u > 0 && c >= f) ? 1 : 0 }')" \
  "fit closeness under the limit" \
  "tool's smallest result $(awk -v c="$closest" 'BEGIN { printf "%.1f", c * 100 }') % of its limit ($usable of $cases cases the encoder can fill)" \
  "at least $(awk -v f="$floor" 'BEGIN { printf "%.0f", f * 100 }') %" || failures=1
tm=$(mean "${tool_ssims[@]}") pm=$(mean "${plain_ssims[@]}")
verdict_row "$(awk -v t="$tm" -v p="$pm" -v s="$kx_scale" 'BEGIN { if (s <= 0) s = 1; print (t >= p / s) ? 1 : 0 }')" \
  "fit SSIM against the source" "tool $tm, plain two-pass $pm (mean of $cases)" "at least the plain two-pass's" ||
  failures=1
med=$(median "${ratios[@]}") most=$(at_most 1.1)
verdict_row "$(awk -v m="$med" -v l="$most" 'BEGIN { print (m <= l) ? 1 : 0 }')" "fit wall time" \
  "tool ${med}x the plain two-pass (median of $cases)" "at most ${most}x" || failures=1
exit $failures
