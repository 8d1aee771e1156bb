#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Kestrelix and runs every test twice: in a normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Every skip is listed
# with its reason; a skip that tests/excusable-skips.txt does not excuse fails
# the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh

jobs=$(nproc)
# A compiler cache shared by the three builds and by later runs on this machine.
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$top
# The skips of one suite: each with its reason, and a failure for every skip
# that tests/excusable-skips.txt does not excuse (set-up should have made it
# impossible) or that recorded no reason.
check_skips() {
  local dir=$1 name line test reason excused=() unexcused=0
  while IFS= read -r line; do
    [[ -z $line || $line == '#'* ]] || excused+=("${line%% | *}")
  done <tests/excusable-skips.txt
  while read -r name; do
    if [ ! -s "$dir/test-skips/$name" ]; then
      echo "SKIPPED $name: no reason recorded (its output in $dir/Testing/Temporary/LastTest.log says why)"
      unexcused=$((unexcused + 1))
      continue
    fi
    while IFS=$'\t' read -r test reason; do
      local ok=0 pattern
      for pattern in "${excused[@]}"; do
        [[ $reason == *"$pattern"* ]] && ok=1
      done
      if ((ok)); then
        echo "SKIPPED $name $test (excused): $reason"
      else
        echo "SKIPPED $name $test (NOT EXCUSED): $reason"
        unexcused=$((unexcused + 1))
      fi
    done <"$dir/test-skips/$name"
  done < <(sed -nE 's/^[[:space:]]+[0-9]+ - (.*) \(Skipped\)$/\1/p' "$dir/ctest.log")
  if ((unexcused)); then
    echo "FAILED: $unexcused skip(s) in $dir that set-up should have made impossible (excusable: tests/excusable-skips.txt)"
    return 1
  fi
}

# One build's suite. A configure or build that fails ends the whole run at
# once (ctest would otherwise run the binaries of an earlier build); a suite
# that finds no tests is a failure too. Each step is checked by hand: this
# function is called from an `if`, where bash ignores `set -e`.
run_suite() {
  local dir=$1 status=0; shift
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "FAILED: configuring $dir"
    exit 1
  fi
  if ! cmake --build "$dir" -j"$jobs"; then
    echo "FAILED: building $dir"
    exit 1
  fi
  rm -rf "$dir/test-skips" && mkdir -p "$dir/test-skips"
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs") 2>&1 | tee "$dir/ctest.log" || status=1
  check_skips "$dir" || status=1
  return "$status"
}

# Every shell script of the project, held to shellcheck's checks (sources
# followed), before anything is built.
mapfile -t shell_scripts < <(git ls-files '*.sh' bench/report .ci/run)
shellcheck -x "${shell_scripts[@]}"

# A few seconds of fuzzing per reader of outside text, over the committed corpus.
KX_FUZZ_LAUNCHER=ccache bash fuzz/smoke.sh "$top/build-fuzz" 5

# The sanitizer build sets the sanitizers' options for every test itself
# (tests/CMakeLists.txt): their own exit code, a report file per process, and
# a last test that fails on any report.
failed=0
run_suite build || failed=1
# clang: its one runtime sends both sanitizers' reports to the checked files.
# (cmake -N fails where build-asan holds no tree yet: the comparison then fails
# and the empty folder goes, which is what is wanted.)
[ "$(cmake -LA -N build-asan 2>/dev/null | sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p')" = "$(command -v clang++)" ] ||
  rm -rf build-asan
run_suite build-asan -DKX_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++ || failed=1
exit "$failed"
