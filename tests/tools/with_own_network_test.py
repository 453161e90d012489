#!/usr/bin/env python3
"""with_own_network.sh, which gives each test of the fixed ports a network of its own:
inside, loopback is up and the game port is the run's own, so two runs hold it at once;
nothing listening outside is reached; and another user's command runs with that user's
own ids.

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
