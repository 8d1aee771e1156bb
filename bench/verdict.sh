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
