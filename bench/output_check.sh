#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# output_check.sh FILE WIDTH HEIGHT SECONDS
# Whether a conversion a benchmark timed did the whole work: the file is there,
# its picture is WIDTH x HEIGHT, it lasts SECONDS (to half a second) and it
# decodes from start to end without an error. Prints "<video codec> <frames>
# <bytes>" for comparing the two sides of a benchmark (same_work in
# verdict.sh); otherwise says what is wrong on standard error and exits 1.
set -uo pipefail
file=$1 width=$2 height=$3 seconds=$4
fail() { echo "output_check: $file: $*" >&2; exit 1; }

[ -s "$file" ] || fail "missing or empty"
facts=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,width,height,nb_read_frames:format=duration -of default=nw=1 "$file") ||
  fail "ffprobe cannot read it"
field() { sed -n "s/^$1=//p" <<<"$facts" | head -n 1; }
codec=$(field codec_name) w=$(field width) h=$(field height) frames=$(field nb_read_frames) duration=$(field duration)
[ -n "$codec" ] || fail "no video stream"
if [ "$w" != "$width" ] || [ "$h" != "$height" ]; then fail "picture ${w}x$h, not ${width}x$height"; fi
if ! [[ $frames =~ ^[1-9][0-9]*$ ]]; then fail "no decodable frame ('$frames')"; fi
awk -v d="$duration" -v s="$seconds" 'BEGIN { exit !(d != "N/A" && d + 0 >= s - 0.5 && d + 0 <= s + 0.5) }' ||
  fail "lasts $duration s, not $seconds s"
errors=$(ffmpeg -nostdin -v error -xerror -i "$file" -f null - 2>&1) || fail "does not decode to its end: $errors"
[ -z "$errors" ] || fail "decodes with errors: $errors"
echo "$codec $frames $(stat -c %s "$file")"
