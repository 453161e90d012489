#!/usr/bin/env bash
# Runs a command on a private Xvfb server. Xvfb chooses a free display number itself
# (-displayfd), so any number of tests can start their servers at the same moment;
# xvfb-run -a guesses a free number and two tests starting together can pick the same.
# Usage: with_xvfb.sh [-s "server options"] command args...
set -u
server_args="-screen 0 1280x1024x24 -dpi 96"
if [ "${1:-}" = "-s" ]; then
  server_args="$2"
  shift 2
fi
work=$(mktemp -d)
mkfifo "$work/display"
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$work/display" 2>"$work/xvfb.err" &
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
env -u XAUTHORITY DISPLAY=":$display" "$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -rf "$work"
exit "$status"
