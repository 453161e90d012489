#!/usr/bin/env bash
# Runs a command in a network of its own: a new network namespace whose only interface,
# loopback, is brought up. The program's ports are fixed (the game port 3102, the web port
# 80), so a test that serves or asks them would otherwise meet the other tests that do, or a
# practice game or web server running on this machine; inside, it meets only its own peers,
# and such tests can run side by side.
# A process that may make namespaces (root) gets one directly. Another user gets one inside
# a user namespace where the kernel allows that: there it is root, which bringing loopback
# up needs, and the command then runs in a second user namespace that maps it back to its
# own user and group, so that tests see their real ids (a test that only root may run must
# still skip). Fails when neither works: the build tries this script with "true" when it is
# configured and keeps those tests one at a time on the machine's own ports if it fails.
# Start the test's X server inside (with_xvfb.sh after this script): X clients reach a
# server through its abstract socket, and abstract sockets belong to a network namespace
# (the socket file in /tmp/.X11-unix serves clients outside too).
# Usage: with_own_network.sh command args...
set -u
if [ $# -eq 0 ]; then
  echo "usage: with_own_network.sh command args..." >&2
  exit 2
fi
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec unshare -rn sh -c 'uid=$1 gid=$2; shift 2; ip link set lo up && exec unshare --map-user="$uid" --map-group="$gid" "$@"' \
  sh "$(id -u)" "$(id -g)" "$@"
