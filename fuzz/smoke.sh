#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each one for a few seconds over
# its committed corpus (or longer: fuzz/smoke.sh BUILD_DIR SECONDS).
# A crash or a report of undefined behaviour fails the run; its input is left in BUILD_DIR/crashes/<target>/ and
# belongs in the corpus as a regression case once fixed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-fuzz}
seconds=${2:-5}
launcher=()
[ -n "${KX_FUZZ_LAUNCHER:-}" ] && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$KX_FUZZ_LAUNCHER")
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DKX_FUZZ=ON -DKX_BUILD_UI=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
mapfile -t targets < <(sed -n 's/^kx_add_fuzzer(\([a-z_0-9]*\) .*/\1/p' "$top/fuzz/CMakeLists.txt")
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in fuzz/CMakeLists.txt"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
failed=0
for t in "${targets[@]}"; do
  corpus="$top/fuzz/corpus/${t#fuzz_}"
  work="$build/corpus-work/$t"; crashes="$build/crashes/$t"
  mkdir -p "$work" "$crashes"
  # halt_on_error as well: a report of undefined behaviour is a failure even
  # where a build left recovery on.
  if UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$build/fuzz/$t" -max_total_time="$seconds" -artifact_prefix="$crashes/" -print_final_stats=0 \
       "$work" "$corpus" >"$build/$t.log" 2>&1; then
    echo "fuzz $t: ${seconds}s clean ($(grep -o 'cov: [0-9]*' "$build/$t.log" | tail -1))"
  else
    echo "fuzz $t: FAILED, see $build/$t.log and $crashes"; tail -20 "$build/$t.log"; failed=1
  fi
done
exit $failed
