#!/usr/bin/env bash
# Runs a command in a network of its own: a new network namespace whose only interface,
# loopback, is brought up. The program's ports are fixed (the game port 3102, the web port
# 80), so a test that serves or asks them would otherwise meet the other tests that do, or a
# practice game or web server running on this machine; inside, it meets only its own peers,
# and such tests can run side by side.
# Start the test's X server inside too (with_xvfb.sh after this script), so that it and its
# clients meet through its abstract socket, which belongs to the network namespace. An X
# server picks a free display number by that socket, so servers in separate namespaces all
# pick the same number, and would then replace each other's socket file in /tmp/.X11-unix
# (a desktop's among them, removed again when the test's server ends) and overwrite each
# other's compiled keyboard map in /var/lib/xkb (a server whose map went missing does not
# start). Both folders are therefore the namespace's own, empty: the command also gets a
# mount namespace in which a fresh tmpfs covers each.
# A process that may make namespaces (root) gets them directly. Another user gets them
# inside a user namespace where the kernel allows that: there it is root, which bringing
# loopback up and mounting need, and the command then runs in a second user namespace that
# maps it back to its own user and group, so that tests see their real ids (a test that only
# root may run must still skip). Fails when neither works: the build tries this script with
# "true" when it is configured and keeps those tests one at a time on the machine's own
# ports if it fails.
# Usage: with_own_network.sh command args...
set -u
if [ $# -eq 0 ]; then
  echo "usage: with_own_network.sh command args..." >&2
  exit 2
fi
# Run by sh inside the namespaces, before the command.
prepare='ip link set lo up &&
  mkdir -p -m 1777 /tmp/.X11-unix && mount -t tmpfs -o mode=1777 x11 /tmp/.X11-unix &&
  { [ ! -d /var/lib/xkb ] || mount -t tmpfs -o mode=1777 xkb /var/lib/xkb; }'
if unshare -n -m true 2>/dev/null; then
  exec unshare -n -m sh -c "$prepare"' && exec "$@"' sh "$@"
fi
exec unshare -r -n -m sh -c 'uid=$1 gid=$2; shift 2; '"$prepare"' &&
  exec unshare --map-user="$uid" --map-group="$gid" "$@"' sh "$(id -u)" "$(id -g)" "$@"
