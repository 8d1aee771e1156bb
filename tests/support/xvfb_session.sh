# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash disable=SC2154  # start_time and scratch: the sourcing script's
# What the test scripts that drive the real program on a private Xvfb share:
# waiting, the X server's start and end, clicks in the window. Sourced, not
# run. Sourcing installs the traps: on exit cleanup ends what the run started,
# a signal fails the run.
#
# The sourcing script defines log MESSAGE, fail MESSAGE (which exits) and
# end_own_processes (what cleanup ends before the X server, by process id); it
# sets start_time, scratch (the folder for xvfb.log) and, for a limit on the
# whole run that every wait checks, whole_run_limit (seconds since start_time).
# WX and WY are the window's client area on the screen, for click_at.

xvfb_pid=""

# A process of ours is running (neither gone nor a zombie not yet reaped).
pid_running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}
xvfb_alive() { [ -n "$xvfb_pid" ] && pid_running "$xvfb_pid"; }
# The starter and the server it keeps, one a line.
xvfb_pids() { [ -z "$xvfb_pid" ] || { echo "$xvfb_pid"; pgrep -P "$xvfb_pid"; }; }

need_tools() { # TOOL...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
}

# wait_for LIMIT COMMAND...: runs COMMAND (in this shell) every quarter of a
# second until it succeeds; false when LIMIT seconds have passed.
wait_for() {
  local limit=$1
  shift
  local until=$((SECONDS + limit))
  while :; do
    "$@" && return 0
    if ((SECONDS >= until)); then return 1; fi
    if [ -n "${whole_run_limit:-}" ] && ((SECONDS - start_time > whole_run_limit)); then
      fail "the whole run took over $whole_run_limit s"
    fi
    sleep 0.25
  done
}

# poll LIMIT WHAT COMMAND...: wait_for, failing the stage on time-out.
poll() {
  local limit=$1 what=$2
  shift 2
  wait_for "$limit" "$@" || fail "$what: not seen within $limit s"
}

# Ends what this run started, by process id: first what the script names,
# then the X server.
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  end_own_processes
  # The server may have ended already: then kill fails and wait gives its
  # old status, neither of which matters any more.
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'fail "interrupted by a signal"' INT TERM

# For fail: the screen as it was, while our X server runs.
shoot_failure() { # FILE
  if xvfb_alive; then
    import -window root "$1" 2>/dev/null && log "screen at the failure: $1"
  fi
  return 0
}

# start_xvfb FIRST LAST: an X server of this run's own on the first free
# display between :FIRST and :LAST, exported as DISPLAY, started by the shared
# starter (KX_XVFB_START, set by CTest), which waits until it answers and ends
# it with this script. Scripts that may run at once take ranges of their own,
# well above the ones desktops and other tests take first, so that a server
# that vanished is not silently replaced by somebody else's on the same number.
# xvfb_pid is the starter's: it ends when the server does.
start_xvfb() {
  local display=""
  [ -x "${KX_XVFB_START:-}" ] || fail "KX_XVFB_START names no X server starter (it is built with the tests)"
  rm -f "$scratch/xvfb.display"
  mkfifo "$scratch/xvfb.display" || fail "cannot make $scratch/xvfb.display"
  # -noreset (the starter's): without it the server resets whenever its last
  # client leaves, and a client connecting meanwhile is refused.
  "$KX_XVFB_START" --displays "$1-$2" --screen 1280x1024x24 --log "$scratch/xvfb.log" \
    >"$scratch/xvfb.display" 9>&- &
  xvfb_pid=$!
  # The starter prints the display once the server answers, or ends (it gives
  # up on a server that does not answer in time): this read cannot hang.
  read -r display <"$scratch/xvfb.display" || display=""
  [ -n "$display" ] || fail "no X server between :$1 and :$2: $(tail -n 5 "$scratch/xvfb.log")"
  DISPLAY=$display
  export DISPLAY
  log "Xvfb (kept by pid $xvfb_pid) on $DISPLAY"
}

# preview_lit SHOT: in the screenshot SHOT the window's preview area (326, 82,
# 240 x 200 of the client area at WX, WY) is mostly lit: a frame is shown.
preview_lit() {
  local share
  share=$(convert "$1" -crop "240x200+$((WX + 326))+$((WY + 82))" +repage -colorspace Gray -threshold 15% \
    -format '%[fx:mean]' info:) || return 1
  awk -v s="$share" 'BEGIN { exit !(s > 0.3) }'
}

click_at() { # X Y: a left click; the pointer then leaves the window so that no
  # tooltip or hover face lies over what the next screenshots look at.
  if ! xdotool mousemove --sync $((WX + $1)) $((WY + $2)) click 1 || ! xdotool mousemove --sync 3 3; then
    fail "xdotool could not click at $1,$2"
  fi
}
