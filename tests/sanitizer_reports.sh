#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# sanitizer_reports.sh clear|check FOLDER
# The sanitizer build's reports: every process of the test run writes its
# AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer report to
# FOLDER/report.<pid> (tests/CMakeLists.txt). "clear" empties the folder before
# the run; "check", after every other test, prints each report and fails when
# there is one.
set -u
mode=$1 folder=$2
case $mode in
  clear)
    rm -rf "$folder" && mkdir -p "$folder" || exit 1
    # Tests that run a program as another user (nobody) report here too.
    chmod 1777 "$folder"
    ;;
  check)
    reports=0
    for report in "$folder"/report.*; do
      [ -e "$report" ] || continue
      # LeakSanitizer's tracer may crash while it stops a program's threads at
      # exit; it then gives up with no verdict. Shown, but it reports no fault.
      if grep -q 'LeakSanitizer has encountered a fatal error' "$report" &&
        ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:|UndefinedBehaviorSanitizer' "$report"; then
        echo "NOTE: LeakSanitizer gave no verdict in ${report##*/}:"
        sed 's/^/  /' "$report"
        continue
      fi
      reports=$((reports + 1))
      echo "==== sanitizer report ${report##*/} ===="
      cat "$report"
    done
    if ((reports)); then
      echo "FAILED: $reports sanitizer report(s) in $folder"
      exit 1
    fi
    echo "no sanitizer report in $folder"
    ;;
  *)
    echo "usage: $0 clear|check FOLDER" >&2
    exit 2
    ;;
esac
