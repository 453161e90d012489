#!/usr/bin/env bash
# Runs a command on a private Xvfb server. Xvfb chooses a free display number itself
# (-displayfd), so any number of tests can start their servers at the same moment;
# xvfb-run -a guesses a free number and two tests starting together can pick the same.
# With -w the window manager openbox runs on that display too (windows are then decorated,
# placed and sized by it, as on a desktop); the command starts once it has taken over.
# Usage: with_xvfb.sh [-w] [-s "server options"] command args...
set -u
# -noreset: by default the server resets itself whenever its last client leaves, and a
# client that connects during the reset is refused; a test that closes its only connection
# and opens another (or whose program is the only other client) would then lose its display.
server_args="-screen 0 1280x1024x24 -dpi 96 -noreset"
window_manager=0
while [ $# -gt 0 ]; do
  case "$1" in
    -w) window_manager=1; shift ;;
    -s) server_args="$2"; shift 2 ;;
    *) break ;;
  esac
done
work=$(mktemp -d)
mkfifo "$work/display"
# -r: no auto-repeat. xdotool presses and releases each key it types; on a busy machine it
# can be held up between the two for longer than the repeat delay, and the server would then
# type the key a second time ("//echoo" for "//echo"). No test holds a key down to repeat it.
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp -r $server_args 3>"$work/display" 2>"$work/xvfb.err" &
xvfb_pid=$!
display=""
read -r -t 30 display <"$work/display" || true
if [ -z "$display" ]; then
  echo "with_xvfb: Xvfb did not start:" >&2
  cat "$work/xvfb.err" >&2
  kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
  exit 1
fi
wm_pid=""
if [ "$window_manager" -eq 1 ]; then
  # A configuration folder of its own, so that no user setting changes what tests see.
  # openbox now and then fails to open a display that has only just come up while many
  # servers start at once; it is given a few tries.
  for try in 1 2 3; do
    env -u XAUTHORITY DISPLAY=":$display" XDG_CONFIG_HOME="$work/config" openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    ended=0
    # openbox announces itself on the root window once it manages the screen.
    for _ in $(seq 1 300); do
      if env -u XAUTHORITY DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        break 2
      fi
      if ! kill -0 "$wm_pid" 2>/dev/null; then
        echo "with_xvfb: openbox ended (try $try):" >&2
        cat "$work/openbox.log" >&2
        ended=1
        sleep 0.2
        break
      fi
      sleep 0.05
    done
    # Only an openbox that ended is tried again; one that is still starting is waited for below.
    [ "$ended" -eq 1 ] || break
  done
  if ! env -u XAUTHORITY DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "with_xvfb: openbox did not take over the display" >&2
    kill "$wm_pid" "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
    exit 1
  fi
fi
env -u XAUTHORITY DISPLAY=":$display" "$@"
status=$?
if [ -n "$wm_pid" ]; then
  kill "$wm_pid" 2>/dev/null
  wait "$wm_pid" 2>/dev/null
fi
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -rf "$work"
exit "$status"
