#!/usr/bin/env python3
"""with_own_network.sh, which gives each test of the fixed ports a network of its own:
inside, loopback is up and the game port is the run's own, so two runs hold it at once;
nothing listening outside is reached; an X server started inside leaves the socket file
and the compiled keyboard map of a server outside with the same display number alone; and
another user's command runs with that user's own ids.

    with_own_network_test.py

Exits 77 (skipped) where this user gets no network namespace: the build then keeps those
tests' port locks instead.
"""

import os
import socket
import subprocess
import sys
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "with_own_network.sh")
GAME_PORT = 3102

# Listens on the game port, connects to itself over loopback, says so and keeps the port
# until its standard input closes.
HOLD_GAME_PORT = """
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", %d))
server.listen()
client = socket.create_connection(("127.0.0.1", %d), timeout=10)
print("holding", flush=True)
sys.stdin.read()
""" % (GAME_PORT, GAME_PORT)

# Connects to the port given as its argument and says how that went.
CONNECT = """
import socket, sys
try:
    socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10).close()
    print("connected")
except ConnectionRefusedError:
    print("refused")
"""

# Starts an X server at the display number given as its argument, prints the number once
# the server is ready (nothing if it did not start) and ends it.
START_X_SERVER = """
import os, subprocess, sys
ready_r, ready_w = os.pipe()
server = subprocess.Popen(["Xvfb", ":" + sys.argv[1], "-nolisten", "tcp", "-displayfd", str(ready_w)],
                          pass_fds=(ready_w,), stderr=subprocess.DEVNULL)
os.close(ready_w)
shown = os.read(ready_r, 64).decode()
server.terminate()
server.wait()
print(shown.strip())
"""


def own_network(args, **kwargs):
    return subprocess.Popen([SCRIPT] + args, stdout=subprocess.PIPE, text=True, **kwargs)


class WithOwnNetwork(unittest.TestCase):
    def test_two_runs_hold_the_game_port_at_once_over_loopback(self):
        runs = []
        try:
            for _ in range(2):
                run = own_network([sys.executable, "-c", HOLD_GAME_PORT], stdin=subprocess.PIPE)
                runs.append(run)
                self.assertEqual(run.stdout.readline(), "holding\n")
        finally:
            for run in runs:
                run.stdin.close()
                run.stdout.close()
                run.wait()
        self.assertEqual([run.returncode for run in runs], [0, 0])

    def test_a_listener_outside_is_out_of_reach(self):
        with socket.socket() as outside:
            outside.bind(("127.0.0.1", 0))
            outside.listen()
            port = str(outside.getsockname()[1])
            # The same connection from here reaches it, so a refusal inside is the network's.
            here = subprocess.run([sys.executable, "-c", CONNECT, port], stdout=subprocess.PIPE, text=True)
            self.assertEqual(here.stdout, "connected\n")
            inside = subprocess.run([SCRIPT, sys.executable, "-c", CONNECT, port], stdout=subprocess.PIPE,
                                    text=True)
            self.assertEqual(inside.stdout, "refused\n")
            self.assertEqual(inside.returncode, 0)

    def test_an_x_server_inside_leaves_the_machines_x_files_alone(self):
        # A display number in use by nobody here, whose socket file a listener of ours
        # takes, as a desktop's server would; and, where this user may write there, a
        # compiled keyboard map of that number.
        if not os.path.isdir("/tmp/.X11-unix"):
            # As an X server would make it, on a machine that has not run one yet.
            os.mkdir("/tmp/.X11-unix")
            os.chmod("/tmp/.X11-unix", 0o1777)
        number = next(n for n in range(5000 + os.getpid() % 1000, 7000)
                      if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n))
        socket_file = "/tmp/.X11-unix/X%d" % number
        keymap = "/var/lib/xkb/server-%d.xkm" % number
        keymap_kept = os.access(os.path.dirname(keymap), os.W_OK)
        with socket.socket(socket.AF_UNIX) as desktop:
            desktop.bind(socket_file)
            try:
                desktop.listen()
                before = os.stat(socket_file).st_ino
                if keymap_kept:
                    with open(keymap, "w") as f:
                        f.write("the machine's own\n")
                inside = subprocess.run([SCRIPT, sys.executable, "-c", START_X_SERVER, str(number)],
                                        stdout=subprocess.PIPE, text=True)
                # The server did start inside, at that number.
                self.assertEqual(inside.stdout, "%d\n" % number)
                self.assertEqual(os.stat(socket_file).st_ino, before)
                with socket.socket(socket.AF_UNIX) as client:
                    client.connect(socket_file)
                    desktop.accept()[0].close()
                if keymap_kept:
                    with open(keymap) as f:
                        self.assertEqual(f.read(), "the machine's own\n")
            finally:
                for path in [socket_file] + ([keymap] if keymap_kept else []):
                    if os.path.exists(path):
                        os.unlink(path)

    def test_another_user_keeps_its_ids_in_a_network_of_its_own(self):
        if os.geteuid() != 0:
            self.skipTest("only root can run the script as another user here")
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        if subprocess.run(nobody + ["unshare", "-rn", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("user namespaces are off for other users on this machine")
        show = "id -u; id -g; readlink /proc/self/ns/net; ip -o link show lo"
        run = subprocess.run(nobody + [SCRIPT, "sh", "-c", show], stdout=subprocess.PIPE, text=True, cwd="/")
        self.assertEqual(run.returncode, 0)
        uid, gid, network, loopback = run.stdout.splitlines()
        self.assertEqual((uid, gid), ("65534", "65534"))
        self.assertNotEqual(network, os.readlink("/proc/self/ns/net"))
        self.assertIn(",UP,", loopback)


if __name__ == "__main__":
    if subprocess.run([SCRIPT, "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("no network namespace for this user here: skipped")
        sys.exit(77)
    unittest.main()
