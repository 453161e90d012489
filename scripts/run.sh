#!/usr/bin/env bash
# Builds tessel (Release, in build/) and starts it. When the game host is this machine
# ("localhost", the default), the practice server is started first on port 3102 with a
# throw-away test certificate authority that the client is told to trust.
# Arguments are passed on to tessel (for example: -l 1.0).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target tessel

host=$(sed -n 's/^TESSEL_GAME_HOST:[A-Z]*=//p' "$root/build/CMakeCache.txt")
server="$root/tests/tools/practice_server.py"
if [ "$host" = "localhost" ] && [ -f "$server" ]; then
  work=$(mktemp -d)
  python3 "$server" --game --cert-dir "$work/certs" >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
  # The server prints one line once it listens; give up if it ends first (port taken).
  for _ in $(seq 1 300); do
    grep -q '^listening on' "$work/server.out" && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q '^listening on' "$work/server.out"; then
    echo "run: practice server $(cat "$work/server.out")"
    export SSL_CERT_FILE="$work/certs/ca.pem"
  else
    echo "run: the practice server did not start; starting tessel without it:" >&2
    cat "$work/server.err" >&2
  fi
elif [ "$host" = "localhost" ]; then
  echo "run: no practice server in this tree yet; starting tessel without it" >&2
fi

"$root/build/tessel" "$@"
