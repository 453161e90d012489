#!/usr/bin/env bash
# Builds tessel (Release, in build/) and starts it. When the game host is this machine
# ("localhost", the default), the practice server is started first on port 3102 with a
# throw-away test certificate authority that the client is told to trust; when something
# else holds that port already, the script says so and ends without starting the client.
# Arguments are passed on to tessel (for example: -l 1.0).
#
# Ctrl+C in the terminal reaches the script, the practice server and the client together.
# The client saves and ends; the script waits for it, then ends the practice server and
# waits for that too, so that nothing is left running.
#
# When nothing changed since the last run it goes straight to the start: the package check
# runs only when the package list changed, the build is configured only when it has no
# cache yet, and the build runs only when a file the build reads is newer than the last
# build.
# A build says so and shows the build tool's progress lines (the first one takes minutes);
# its whole output is shown only when it fails. The practice server's certificates are kept
# in build/practice-certs while they are valid.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
mkdir -p "$build"

setup_stamp="$build/.run-setup-done"
if [ ! -f "$setup_stamp" ] || [ "$root/scripts/packages.txt" -nt "$setup_stamp" ]; then
  bash "$root/scripts/setup.sh"
  touch "$setup_stamp"
fi

# Runs a command with its output kept aside; shows it only when the command fails.
quietly() {
  local out status=0
  out=$(mktemp)
  "$@" >"$out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$out" >&2
    echo "run: failed: $*" >&2
  fi
  rm -f "$out"
  return "$status"
}

# Runs a build with its output kept aside; shows only its progress lines ("[ 42%] ..." or
# "[12/115] ..."), and the whole output when it fails.
with_progress() {
  local out status
  out=$(mktemp)
  set +e
  "$@" 2>&1 | tee "$out" | grep --line-buffered -E '^\[ *[0-9]+(%|/[0-9]+)\]'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    cat "$out" >&2
    echo "run: failed: $*" >&2
  fi
  rm -f "$out"
  return "$status"
}

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "run: configuring the build in $build"
  quietly cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
build_stamp="$build/.run-build-done"
changed=""
if [ -f "$build_stamp" ] && [ -x "$build/tessel" ] && [ ! "$build/CMakeCache.txt" -nt "$build_stamp" ]; then
  # Any file the client's build reads newer than the last build: the top CMakeLists.txt,
  # the build's own scripts and the folders of the libraries (those the top CMakeLists.txt
  # adds). Nothing else in the tree makes it build again: not a log saved from the client
  # (its file dialog opens in this folder), a nohup.out, the tests or the documents.
  inputs=()
  for input in "$root/CMakeLists.txt" "$root"/scripts/*.cmake "$root/scripts/compile_alone.sh" \
               "$root/core" "$root/net" "$root/sound" "$root/draw" "$root/client" "$root/panels"; do
    [ -e "$input" ] && inputs+=("$input")
  done
  if [ "${#inputs[@]}" -gt 0 ]; then
    changed=$(find "${inputs[@]}" -type f -newer "$build_stamp" -print -quit)
  fi
else
  changed=yes
fi
if [ -n "$changed" ]; then
  if [ -x "$build/tessel" ]; then
    echo "run: building tessel in $build"
  else
    echo "run: building tessel in $build; the first build takes a few minutes"
  fi
  with_progress cmake --build "$build" -j"$(nproc)" --target tessel
  echo "run: built"
  touch "$build_stamp"
fi

host=$(sed -n 's/^TESSEL_GAME_HOST:[A-Z]*=//p' "$build/CMakeCache.txt")
server="$root/tests/tools/practice_server.py"
if [ "$host" = "localhost" ] && [ -f "$server" ]; then
  work=$(mktemp -d)
  # The test certificates take a while to make: keep them while they stay valid for a day.
  certs="$build/practice-certs"
  if ! openssl x509 -checkend 86400 -noout -in "$certs/ca.pem" >/dev/null 2>&1 ||
     ! openssl x509 -checkend 86400 -noout -in "$certs/localhost.pem" >/dev/null 2>&1; then
    rm -rf "$certs"
  fi
  # The game port is fixed in the client.
  port=3102
  # Started in the background of a script, the server ignores SIGINT: a Ctrl+C leaves it
  # serving the client until the client has saved and ended.
  python3 "$server" --game --port "$port" --cert-dir "$certs" >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
  # The server prints one line once it listens; give up if it ends first.
  for _ in $(seq 1 1500); do
    grep -q '^listening on' "$work/server.out" && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.02
  done
  if grep -q '^listening on' "$work/server.out"; then
    echo "run: practice server $(cat "$work/server.out")"
    export SSL_CERT_FILE="$certs/ca.pem"
  else
    server_status=0
    if ! kill -0 "$server_pid" 2>/dev/null; then
      wait "$server_pid" || server_status=$?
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

"$build/tessel" "$@"
