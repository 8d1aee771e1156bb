# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Verdict lines for shell benchmarks, in the form bench/report reads (see
# bench/verdict.h): "verdict: holds|MISSED | name | figure | target".
# Source it; KX_BENCH_TARGET_SCALE moves every target as it does there.

kx_scale=${KX_BENCH_TARGET_SCALE:-1}

# at_most <limit>, at_least <limit>: the limit as this run judges it.
at_most() { awk -v l="$1" -v s="$kx_scale" 'BEGIN { if (s <= 0) s = 1; printf "%.6g", l * s }'; }
at_least() { awk -v l="$1" -v s="$kx_scale" 'BEGIN { if (s <= 0) s = 1; printf "%.6g", l / s }'; }

# verdict_row <holds: 1 or 0> <name> <figure> <target>; returns 1 on a miss.
verdict_row() {
  local word=MISSED
  [ "$1" = 1 ] && word=holds
  printf 'verdict: %s | %s | %s | %s\n' "$word" "${2//|//}" "${3//|//}" "${4//|//}"
  [ "$1" = 1 ]
}

# same_work <name> <tool facts> <plain facts> <size percent>: the facts are
# output_check.sh's "<codec> <frames> <bytes>" of each side's output. The
# tool's output must be no less work than the plain side's: the same encoder,
# the same number of frames, and a file within <size percent> of its size.
same_work() {
  local name=$1 tc tf tb pc pf pb
  read -r tc tf tb <<<"$2"
  read -r pc pf pb <<<"$3"
  local measured="tool $tc, $tf frames, $tb bytes; plain $pc, $pf frames, $pb bytes"
  local holds
  holds=$(awk -v tc="$tc" -v pc="$pc" -v tf="$tf" -v pf="$pf" -v tb="$tb" -v pb="$pb" -v p="$4" 'BEGIN {
    print (tc == pc && tf == pf && pb > 0 && tb >= pb * (1 - p / 100) && tb <= pb * (1 + p / 100)) ? 1 : 0 }')
  verdict_row "$holds" "$name" "$measured" "same encoder and frames, size within $4 %"
}
