#!/bin/bash
# Builds tessel (Release, in build/) and starts it: the script's last step replaces it with
# the client (exec), so from then on every signal that reaches the script (Ctrl+C in its
# terminal, the terminal closed, a signal sent to it, SIGKILL included) reaches the client
# itself, once, and the script's exit status is the client's. Arguments are passed on to
# tessel (for example: -l 1.0).
#
# When the game host is this machine ("localhost", the default), the practice game of
# tests/tools runs on port 3102 for the run, with a throw-away test certificate authority
# that the client is told to trust (kept in build/practice-certs while it is valid; the
# game's messages go to build/practice-game.log). It starts while the program is built and
# ends by itself as soon as the run's process (the script, then the client) is gone, however
# that ends. One run at a time from a build folder: while one is up with its practice game
# (building, or its client running), another start from the same tree says that the game port
# is taken and ends at once, before it builds. One that finds the folder in use with no
# practice game up: where the client of this tree runs without its game (the game ended, or
# never started), it names the client's process and ends at once, before it builds; otherwise
# (a run still setting up, configuring or building, or the compilers of a run killed with its
# whole process group, which finish their files) it waits for that, a minute at most by the
# clock, saying so once it has waited a second, then runs, meets the taken port or, after the
# minute, says what still holds the folder and ends. One started just after a run has ended
# waits the moment its practice game takes to end. A start from another checkout (or after
# build/ was removed) holds another folder's lock: it builds, then meets the taken port. When
# another program holds the port, the script says so once the program is built and does not
# start the client. The practice game serves no sound pack.
#
# The package check runs only when the package list changed, in the foreground: Ctrl+C
# reaches the package manager, and a signal sent to the script alone takes effect once it
# is done. The build is configured when it has no cache yet (with Ninja where it is
# installed; a folder configured with Make stays so), and again when it has the cache but not
# the build tool's file (its configuration was ended in between). The build tool decides what
# to build, so the program started is the tree as it is (a source removed since the last
# build included). A build that compiles or links something says so and shows the build
# tool's progress lines (the first takes minutes); one with nothing to do says nothing; a
# failed one shows all it said. Its output is kept in build/run-build.log.
#
# The configuration and the build run as the terminal's commands do, and end with the
# script: a signal that reaches the script while they run (Ctrl+C, the terminal closed,
# SIGINT, SIGTERM or SIGHUP sent to it alone) ends them and the practice game and waits for
# them, then ends the script as that signal ends a program (status 128 plus its number);
# further signals on the way are ignored. Killed (SIGKILL), the script leaves the build and
# the practice game to the kernel, which ends them (SIGTERM, their parent-death signal). A
# signal ignored when the script started stays ignored (nohup's SIGHUP), for the client too;
# under nohup the build runs in a session of its own, which the terminal's hangup does not
# reach, so that it too goes on when the terminal closes. The script keeps nothing in the
# temporary folder.
#
# A bash script: another shell given it (sh scripts/run.sh) hands it to bash, as if it had been
# started directly.
if [ -z "${BASH_VERSION:-}" ]; then
  [ ! -f "$0" ] || exec bash "$0" "$@"
  echo "run: scripts/run.sh is a bash script; start it as scripts/run.sh, or with bash" >&2
  exit 2
fi
set -euo pipefail
# The tree is the one that holds this file, by its real path: the folder above the file's
# (a file named without a folder is in the working one), with every link on the way followed,
# to the file or to a folder above it, whatever it is named; nothing is made beside a link.
# Only a file that is itself a link takes a process to resolve.
file=${BASH_SOURCE[0]}
[ ! -L "$file" ] || file=$(readlink -f "$file")
case $file in */*) here=${file%/*} ;; *) here=. ;; esac
root="$(cd -P "$here/.." && pwd)"
build="$root/build"
[ -d "$build" ] || mkdir -p "$build"
port=3102
taken="run: the game port $port is already in use (another scripts/run.sh, or another program); end that program and try again ('ss -ltnp sport = :$port' names it)."

# What the script says: once its terminal has closed there is nobody to say it to.
say() {
  printf '%s\n' "$*" 2>/dev/null || true
}
complain() {
  printf '%s\n' "$*" >&2 2>/dev/null || true
}

# What the script takes from the build's cache: the game host (this machine until the
# build is configured), the build's generator and its build tool.
read_cache() {
  host=localhost generator="" tool=""
  local cache="" line
  [ -f "$build/CMakeCache.txt" ] || return 0
  IFS= read -r -d '' cache <"$build/CMakeCache.txt" || true
  for line in TESSEL_GAME_HOST CMAKE_GENERATOR CMAKE_MAKE_PROGRAM; do
    [[ $cache =~ $'\n'$line:[A-Z]*=([^$'\n']*) ]] || continue
    case "$line" in
      TESSEL_GAME_HOST) host=${BASH_REMATCH[1]} ;;
      CMAKE_GENERATOR) generator=${BASH_REMATCH[1]} ;;
      CMAKE_MAKE_PROGRAM) tool=${BASH_REMATCH[1]} ;;
    esac
  done
}
read_cache

# A run of this tree with its practice game up (it listens while the program builds, and while
# the client runs) holds the lock: the start refuses at once, with the port's words. Held with
# nothing listening, the lock's holder is asked for. A client of this tree whose practice game
# has gone (ended, or it never started) is said at once, by its process id, and the start
# refuses. Other holders are ending (the compilers of a run killed with its whole process
# group finish their files) or have not started their game yet (a run still setting up or
# configuring, or building without its game): they are waited for, a minute at most by the
# clock, and said to be waited for once the first second has gone (two starts at the same
# moment then mostly answer in one line).
listening() {
  [ -n "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]
}
# Who holds the lock, as far as a start can tell: the run whose process id is in the lock file
# (written there once it holds the lock), while that process still has the file open as the
# run's fd 9. $holder is its id, and $client too once the run has become the client of this
# tree (build/tessel); otherwise both are empty, and what holds the lock is what a run started
# that runs on after it.
lock_holder() {
  holder="" client=""
  local pid=""
  read -r pid <"$build/.run.lock" 2>/dev/null || true
  [[ $pid =~ ^[1-9][0-9]*$ ]] && [ "/proc/$pid/fd/9" -ef "$build/.run.lock" ] || return 0
  holder=$pid
  [ ! "/proc/$pid/exe" -ef "$build/tessel" ] || client=$pid
}
wait_for_the_lock() {
  local deadline=$((SECONDS + 60)) said=""
  until listening; do
    lock_holder
    if [ -n "$client" ]; then
      complain "run: tessel of this tree ($build/tessel) is already running, as process $client, without its practice game; end it first, then start again"
      exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      if [ -n "$holder" ]; then
        complain "run: $build is still in use after a minute by another scripts/run.sh (process $holder), with no practice game up: it is still setting up, configuring or building; try again once it has ended"
      else
        complain "run: $build is still in use after a minute by what another scripts/run.sh started, with no practice game up (the compilers of a run that was killed, say, which finish their files); try again once that has ended"
      fi
      exit 1
    fi
    flock -w 1 9 && return
    [ -n "$said" ] ||
      say "run: $build is in use by another scripts/run.sh (or what it started), with no practice game up; waiting for it to end, a minute at most"
    said=1
  done
  complain "$taken"
  exit 1
}

# One run at a time from this folder: the lock is held by the script, the build steps it
# starts and the client it becomes (fd 9; the client's own children do not inherit it), and
# by what those steps start, a compiler that runs on after its build tool was killed
# included. With another game host, two clients may run side by side; only their builds take
# turns.
exec 9>>"$build/.run.lock"
if ! flock -n 9; then
  if [ "$host" = localhost ]; then
    wait_for_the_lock
  else
    say "run: waiting for another scripts/run.sh to finish building in $build"
    flock 9
  fi
  # The build folder as the run before this one left it.
  read_cache
fi
# The run's process id, which the client keeps (exec), for a later start to look up.
printf '%s\n' "$$" >"$build/.run.lock"

# Under nohup (SIGHUP ignored from the start) the build runs in a session of its own: a build
# tool may take the signal again (Ninja does), and the terminal's hangup would end it.
session=()
[[ $(trap -p HUP) != *"''"* ]] || session=(setsid)

# What the script has started and ends on its way out, should it end before the client
# starts: a step of the build (the configuration or the build, its output read on fd 6) and
# the practice game (its line read on fd 7).
step=""
game=""
end_started() {
  exec 6<&- 7<&-
  local pid
  for pid in $step $game; do
    kill -s TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  step=""
  game=""
}
end_by() {
  trap '' INT TERM HUP
  end_started
  trap - "$1"
  kill -s "$1" $$
}
for signal in INT TERM HUP; do
  # shellcheck disable=SC2064  # each trap names its own signal
  trap "end_by $signal" "$signal"
done
trap end_started EXIT

setup_stamp="$build/.run-setup-done"
if [ ! -f "$setup_stamp" ] || [ "$root/scripts/packages.txt" -nt "$setup_stamp" ]; then
  bash "$root/scripts/setup.sh" 9>&-
  touch "$setup_stamp"
fi

# The build's lines of work: progress lines, but for a target found up to date and the
# steps that run on every build or only set the build up again.
quiet='\] (Built target |Re-checking globbed directories|Re-running CMake)'
work='^\[ *[0-9]+(%|/[0-9]+)\] '

# Runs one step of the build, whose process the kernel ends (SIGTERM) should the script die
# first; a step that finds the script gone before that holds does not run. Its output goes to
# build/run-build.log, its lines of work to the terminal too, the first after the line given;
# a failed step shows all it said and ends the script.
build_step() {
  local first=$1 line status=0 shown=""
  shift
  # SIGPIPE ignored: a build tool whose output has nowhere to go still ends in order. The
  # parent's check is the step's own (quoted for sh).
  # shellcheck disable=SC2016
  exec 6< <(trap '' PIPE
            exec "${session[@]}" setpriv --pdeathsig TERM sh -c '[ "$PPID" = "$0" ] && exec "$@"' $$ "$@" 2>&1 7<&-)
  step=$!
  while IFS= read -r line <&6; do
    printf '%s\n' "$line" >&5
    if [[ $line =~ $work && ! $line =~ $quiet ]]; then
      [ -n "$shown" ] || say "$first"
      shown=1
      say "$line"
    fi
  done 5>"$build/run-build.log"
  wait "$step" || status=$?
  step=""
  exec 6<&-
  if [ "$status" -ne 0 ]; then
    cat "$build/run-build.log" >&2 2>/dev/null || true
    complain "run: failed: $*"
    exit "$status"
  fi
  [ -z "$shown" ] || say "run: built"
}

# A folder whose configuration was ended after it wrote the cache and before the build tool's
# file cannot be built: it is configured again, with what its cache holds (its generator).
case "$generator" in
  Ninja*) generated="$build/build.ninja" ;;
  *Makefiles) generated="$build/Makefile" ;;
  *) generated="$build/CMakeCache.txt" ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "run: configuring the build in $build"
  build_step "" "$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=Release
  read_cache
elif [ ! -f "$generated" ]; then
  say "run: configuring the build in $build again: its configuration was ended before it was done"
  build_step "" "$root/scripts/configure.sh" "$build"
  read_cache
fi

server="$root/tests/tools/practice_server.py"
if [ "$host" = "localhost" ] && [ -f "$server" ]; then
  certs="$build/practice-certs"
  # It starts while the program is built: first the test certificates, which take a while
  # to make, are kept if they stay valid for a day; then the practice game of the run before,
  # which ends within moments of that run's end, is waited for, up to 10 s (its lock, fd 8,
  # is held by the game alone once it runs; status 3 is the game's own for a port taken).
  # The game runs in a session of its own, which the terminal's signals do not reach, and
  # ends when its parent, this process (the script, then the client), has ended: the kernel
  # sends it SIGTERM then. The game port is fixed in the client. The game runs on Debian's
  # python3, which scripts/packages.txt installs: a version manager's python3 first on PATH
  # (a pyenv shim) can take most of a second only to start, and the client waits for the game.
  python=/usr/bin/python3
  [ -x "$python" ] || python=python3
  exec 8>>"$build/.practice-game.lock"
  exec 7< <(
    openssl verify -attime $((EPOCHSECONDS + 86400)) -CAfile "$certs/ca.pem" "$certs/localhost.pem" \
      >/dev/null 2>&1 || rm -rf "$certs"
    flock -w 10 8 || exit 3
    exec setsid "$python" "$server" --game --port "$port" --cert-dir "$certs" --end-with $$ \
      2>"$build/practice-game.log" 9>&-
  )
  game=$!
  exec 8>&-
fi

if [ -x "$build/tessel" ]; then
  first="run: building tessel in $build"
else
  first="run: building tessel in $build; the first build takes a few minutes"
fi
# Ninja keeps the compiler's dependency files, as scripts/test.sh has it do, for the include
# wall of a later full build.
case "$generator" in
  Ninja) build_step "$first" "$tool" -d keepdepfile -C "$build" tessel ;;
  "Unix Makefiles") build_step "$first" "$tool" -C "$build" -j"$(nproc)" tessel ;;
  *) build_step "$first" cmake --build "$build" -j"$(nproc)" --target tessel ;;
esac

if [ -n "$game" ]; then
  # The game says one line once it listens, or ends (its status says why).
  line=""
  IFS= read -r -t 60 line <&7 || true
  if [[ $line == "listening on "* ]]; then
    say "run: practice server $line"
    export SSL_CERT_FILE="$certs/ca.pem"
  else
    status=0
    kill -s TERM "$game" 2>/dev/null || true
    wait "$game" || status=$?
    game=""
    # The game's status when its port is taken (PORT_IN_USE in practice_server.py). The
    # client would only fail to connect, or reach a game that is not this one (a practice
    # game serves one client at a time), so it is not started.
    if [ "$status" -eq 3 ]; then
      complain "$taken"
      exit 1
    fi
    complain "run: the practice server did not start; starting tessel without it:"
    cat "$build/practice-game.log" >&2 2>/dev/null || true
  fi
elif [ "$host" = "localhost" ]; then
  complain "run: no practice server in this tree yet; starting tessel without it"
fi

exec 6<&- 7<&-
[ "$host" = localhost ] || exec 9>&-
trap - EXIT INT TERM HUP
exec "$build/tessel" "$@"
