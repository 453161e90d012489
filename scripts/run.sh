#!/usr/bin/env bash
# Builds tessel (Release, in build/) and starts it. When the game host is this machine
# ("localhost", the default), the practice server is started first on port 3102 with a
# throw-away test certificate authority that the client is told to trust; when something
# else holds that port already, the script says so and ends without starting the client.
# Arguments are passed on to tessel (for example: -l 1.0).
#
# However the script is ended (Ctrl+C in its terminal, the terminal closed, SIGINT, SIGTERM
# or SIGHUP sent to the script alone), it ends the same way: it passes the signal on to the
# client, which saves and ends; then it ends the practice server and waits for it, and
# removes its own files from the temporary folder. A further signal on the way changes
# nothing. What it starts runs in a session of its own, so the terminal's signals reach it
# through the script only, once. Its exit status is the client's (128 plus the signal's
# number when a signal ends it before the client starts). Started with SIGHUP ignored
# (nohup), it and the client go on when the terminal closes.
#
# The package check runs only when the package list changed and the build is configured
# only when it has no cache yet; the build tool decides what to build, so a program is
# started only as the tree now is (a source removed since the last build included). A build
# that compiles or links something says so and shows the build tool's progress lines (the
# first one takes minutes); one with nothing to do says nothing. A build's whole output is
# shown only when it fails. The practice server's certificates are kept in
# build/practice-certs while they are valid.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
mkdir -p "$build"

# The script's own files, and what it started: at its end the practice server is ended and
# waited for, and the files go.
work=""
server_pid=""
# Where a signal that asks the script to end is passed on: the client, or the build's
# session ("-PID"); and the first such signal.
pass_to=""
ended_by=""

pass_on() {
  [ -n "$ended_by" ] || ended_by=$1
  if [ -n "$pass_to" ]; then
    kill -s "$1" -- "$pass_to" 2>/dev/null || true
  fi
}
for signal in INT TERM HUP; do
  # shellcheck disable=SC2064  # each trap names its own signal
  trap "pass_on $signal" "$signal"
done

# From here on, signals are passed on to what is named (a process, or "-PID" for a session);
# one taken already is passed on at once.
pass_signals_to() {
  pass_to=$1
  if [ -n "$ended_by" ]; then
    kill -s "$ended_by" -- "$pass_to" 2>/dev/null || true
  fi
}

# Waits until a child of the script has ended, however often a signal breaks the wait, and
# leaves its exit status in ended_status.
wait_for_end() {
  while kill -0 "$1" 2>/dev/null; do
    wait "$1" 2>/dev/null || true
  done
  ended_status=0
  wait "$1" 2>/dev/null || ended_status=$?
}

finish() {
  local status=$?
  pass_to=""
  if [ -n "$server_pid" ]; then
    kill -s TERM "$server_pid" 2>/dev/null || true
    wait_for_end "$server_pid"
  fi
  [ -z "$work" ] || rm -rf "$work"
  exit "$status"
}
trap finish EXIT
work=$(mktemp -d)

# Ends the script, as the signal that asked for it would, when one has.
end_if_asked() {
  if [ -n "$ended_by" ]; then
    exit $((128 + $(kill -l "$ended_by")))
  fi
}

# What the script says: once its terminal has closed there is nobody to say it to.
say() {
  printf '%s\n' "$*" 2>/dev/null || true
}

# The package installation and the build's configuration are not cut short: a signal takes
# effect once they are done.
setup_stamp="$build/.run-setup-done"
if [ ! -f "$setup_stamp" ] || [ "$root/scripts/packages.txt" -nt "$setup_stamp" ]; then
  bash "$root/scripts/setup.sh"
  touch "$setup_stamp"
fi
end_if_asked

if [ ! -f "$build/CMakeCache.txt" ]; then
  say "run: configuring the build in $build"
  status=0
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$work/configure.out" 2>&1 || status=$?
  end_if_asked
  if [ "$status" -ne 0 ]; then
    cat "$work/configure.out" >&2
    echo "run: failed: cmake -S $root -B $build" >&2
    exit "$status"
  fi
fi

host=$(sed -n 's/^TESSEL_GAME_HOST:[A-Z]*=//p' "$build/CMakeCache.txt")
server="$root/tests/tools/practice_server.py"
port=3102
if [ "$host" = "localhost" ] && [ -f "$server" ]; then
  # The test certificates take a while to make: keep them while they stay valid for a day.
  certs="$build/practice-certs"
  if ! openssl x509 -checkend 86400 -noout -in "$certs/ca.pem" >/dev/null 2>&1 ||
     ! openssl x509 -checkend 86400 -noout -in "$certs/localhost.pem" >/dev/null 2>&1; then
    rm -rf "$certs"
  fi
  # It starts while the program is built. The game port is fixed in the client.
  setsid python3 "$server" --game --port "$port" --cert-dir "$certs" >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
fi

# The build's lines that show work done (compiling, linking, a step of the build's own):
# not those of a target found up to date, nor the first look at the includes, which runs
# on every build.
work_lines() {
  grep --line-buffered -E '^\[ *[0-9]+(%|/[0-9]+)\] ' |
    grep --line-buffered -v -E '^\[[^]]*\] (Built target |Checking that every include goes through)'
}

# Shows the build's progress, from its first line of work on, and keeps all it says.
show_progress() {
  local first=$1 line
  tee "$work/build.out" | work_lines | while IFS= read -r line; do
    if [ -n "$first" ]; then
      say "$first"
      first=""
    fi
    say "$line"
  done
}

# The build runs in a session of its own, so that a signal passed on reaches every
# process of it; its output reaches the progress through a pipe.
if [ -x "$build/tessel" ]; then
  first="run: building tessel in $build"
else
  first="run: building tessel in $build; the first build takes a few minutes"
fi
mkfifo "$work/build.pipe"
show_progress "$first" <"$work/build.pipe" &
progress_pid=$!
command=(cmake --build "$build" -j"$(nproc)" --target tessel)
setsid "${command[@]}" >"$work/build.pipe" 2>&1 &
build_pid=$!
pass_signals_to "-$build_pid"
wait_for_end "$build_pid"
build_status=$ended_status
# Ended by a signal, cmake does not wait for the build tool and the compilers it started:
# they end in a moment, and the script waits for that (a few seconds at most).
for _ in $(seq 1 100); do
  kill -0 -- "$pass_to" 2>/dev/null || break
  sleep 0.05
done
pass_to=""
wait_for_end "$progress_pid"
end_if_asked
if [ "$build_status" -ne 0 ]; then
  cat "$work/build.out" >&2
  echo "run: failed: ${command[*]}" >&2
  exit "$build_status"
fi
if [ -n "$(work_lines <"$work/build.out")" ]; then
  say "run: built"
fi

if [ -n "$server_pid" ]; then
  # The server prints one line once it listens; give up if it ends first.
  for _ in $(seq 1 1500); do
    grep -q '^listening on' "$work/server.out" && break
    kill -0 "$server_pid" 2>/dev/null || break
    end_if_asked
    sleep 0.02
  done
  end_if_asked
  if grep -q '^listening on' "$work/server.out"; then
    say "run: practice server $(cat "$work/server.out")"
    export SSL_CERT_FILE="$certs/ca.pem"
  else
    server_status=0
    if ! kill -0 "$server_pid" 2>/dev/null; then
      wait_for_end "$server_pid"
      server_status=$ended_status
      server_pid=""
    fi
    # The server's status when its port is taken (PORT_IN_USE in practice_server.py).
    # The client would only fail to connect, or reach a game that is not this one (a
    # practice game serves one client at a time), so it is not started.
    if [ "$server_status" -eq 3 ]; then
      echo "run: the game port $port is already in use (another scripts/run.sh, or another program); end that program and try again ('ss -ltnp sport = :$port' names it)." >&2
      exit 1
    fi
    echo "run: the practice server did not start; starting tessel without it:" >&2
    cat "$work/server.err" >&2
  fi
elif [ "$host" = "localhost" ]; then
  echo "run: no practice server in this tree yet; starting tessel without it" >&2
fi

# The client takes Ctrl+C as the script does (a command started in the background would
# ignore it), and a signal ignored when the script started stays ignored (nohup's SIGHUP).
( trap - INT QUIT; exec setsid "$build/tessel" "$@" ) &
client_pid=$!
pass_signals_to "$client_pid"
wait_for_end "$client_pid"
exit "$ended_status"
