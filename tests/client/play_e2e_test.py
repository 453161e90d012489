#!/usr/bin/env python3
"""The game played in plain text, end to end: the real tessel under an X server, the
practice game server on the game port 3102 (and a second one on a free port), keys typed
with xdotool, the screen's text read back through a drag selection and the primary
selection (xclip).

    play_e2e_test.py TESSEL_EXE SOURCE_DIR

Run on its own X server with a 1280x1024 screen (tests/tools/with_xvfb.sh); the test has the
game port to itself (a network of its own, or the CTest lock "port3102").
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from practice_session import find_window  # noqa: E402

TESSEL = None
SOURCE = None


def wait_for(condition, timeout=20.0, what="condition"):
    """Polls a condition that an outside process (client, server) makes true."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def bulk_lines(count):
    # The practice server's bulk text, as lines without their CR LF.
    out = bytearray()
    number = 0
    while len(out) < count:
        number += 1
        out += b"bulk line %08d the quick brown fox jumps over the lazy dog\r\n" % number
    return bytes(out[:count]).decode("ascii").split("\r\n")


class Peer:
    def __init__(self, work, name, script, port):
        self.record = os.path.join(work, name + ".record")
        script_file = os.path.join(work, name + ".script")
        with open(script_file, "w") as f:
            f.write(script)
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE, "tests/tools/practice_server.py"), "--port", str(port),
             "--cert-dir", os.path.join(work, "certs"), "--record", self.record, "--script", script_file],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("listening on"):
            raise AssertionError("practice server did not start: %r" % line)
        self.port = int(line.split()[-1])

    def lines(self):
        try:
            with open(self.record, "rb") as f:
                data = f.read().decode("latin-1")
        except FileNotFoundError:
            return []
        return [l for l in data.split("\n")[:-1] if not l.startswith("tsping") and not l.startswith("tslstatus ")]

    def wait_line(self, text, count=1):
        return wait_for(lambda: self.lines().count(text) >= count, what="%r x%d at the server" % (text, count))

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class PlayEndToEnd(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="play_e2e.")
        self.home = os.path.join(self.work, "home")
        os.mkdir(self.home)
        subprocess.run(["bash", os.path.join(SOURCE, "tests/tools/make_test_ca.sh"),
                        os.path.join(self.work, "certs")], check=True)
        self.peers = []
        self.client = None

    def tearDown(self):
        if self.client and self.client.poll() is None:
            self.client.kill()
            self.client.wait()
        for p in self.peers:
            p.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def peer(self, name, script, port=0):
        p = Peer(self.work, name, script, port)
        self.peers.append(p)
        return p

    def start_client(self):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "DISPLAY": os.environ["DISPLAY"],
               "SSL_CERT_FILE": os.path.join(self.work, "certs", "ca.pem"), "NO_AT_BRIDGE": "1",
               "GDK_SCALE": "1", "LANG": "C.UTF-8"}
        if "XAUTHORITY" in os.environ:
            env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        self.client = subprocess.Popen([TESSEL], env=env, cwd=self.work, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.window = find_window("^Morvane$", process=self.client)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)

    def type_line(self, text):
        subprocess.run(["xdotool", "type", "--delay", "5", text], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)

    def screen_text(self):
        """The main output window's visible text, selected with the mouse (from the right of
        the left column, where the docked map sits in the default layout, and below the menu bar)."""
        subprocess.run(["xdotool", "mousemove", "420", "60", "sleep", "0.1", "mousedown", "1", "sleep", "0.1",
                        "mousemove", "460", "60", "sleep", "0.1", "mousemove", "860", "560", "sleep", "0.1",
                        "mouseup", "1", "sleep", "0.1"], check=True)
        out = subprocess.run(["xclip", "-o", "-selection", "primary"], capture_output=True, timeout=10)
        self.last_screen = out.stdout.decode("latin-1") + out.stderr.decode("latin-1")
        # A right click makes the window follow the end of its text again; the keyboard
        # goes back to the input line.
        subprocess.run(["xdotool", "click", "3"], check=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
        return out.stdout.decode("latin-1")

    def test_a_practice_session(self):
        game = self.peer("game", "\n".join([
            "wait _Tessel",
            "line Welcome to the practice yard.",
            "wait look",
            "line X imms: rebuild please",
            "wait imm in progress",
            "line Goodbye.",
            "close",
            ""]), port=3102)
        other = self.peer("other", "wait _Tessel\nbulk 2000000\nline END OF BURST\nline Z imms: rebuild please\n")
        self.start_client()

        # It connects by itself and identifies.
        first = wait_for(lambda: game.lines(), what="the identification line")[0]
        self.assertRegex(first, r"^_Tessel DFLT[0-9a-f]{28} 1\.096-gtk-rc4$")

        # Typed lines arrive; control commands stay here.
        self.type_line("//echo only on my screen")
        self.type_line("look")
        game.wait_line("look")
        game.wait_line("aset remap")
        game.wait_line("imm in progress, please wait approximately two minutes for maps to be built and transfer")
        self.assertFalse([l for l in game.lines() if l.startswith("//")], game.lines())

        # The server closes: its message and the reconnect hint.
        def closed_shown():
            text = self.screen_text()
            return "Connection closed by server." in text and text
        try:
            text = wait_for(closed_shown, what="the close message")
        except AssertionError:
            self.fail("no close message in:\n" + self.last_screen)
        self.assertIn("Goodbye.", text)
        self.assertIn("To log in again, type 'connect' or use the File / Connect menu option.", text)
        self.assertIn(">look<", text)
        self.assertIn("only on my screen", text)

        # Offline: "connect" reaches the game port again, "//disconnect" leaves, and
        # "connect PORT" goes elsewhere.
        self.type_line("connect")
        wait_for(lambda: len([l for l in game.lines() if l.startswith("_Tessel ")]) == 2, what="a reconnect")
        self.type_line("//disconnect")
        self.type_line("said while offline")
        self.type_line("connect %d" % other.port)
        wait_for(lambda: other.lines(), what="the connect to the other port")
        self.assertRegex(other.lines()[0], r"^_Tessel DFLT[0-9a-f]{28} 1\.096-gtk-rc4$")
        self.assertNotIn("said while offline", game.lines() + other.lines())

        # A large burst arrives whole and in order: the line after it reaches the line
        # hook, and the screen ends with the burst's last lines in order.
        other.wait_line("aset remap")
        expected = bulk_lines(2000000)
        text = self.screen_text()
        shown = [l for l in text.split("\n") if l.startswith("bulk line ")]
        self.assertGreater(len(shown), 10, text)
        # The burst's last line has no line end of its own: "END OF BURST" follows it.
        joined = "\n".join(expected) + "END OF BURST"
        self.assertIn("\n".join(shown[-10:]), joined, text)
        self.assertIn(expected[-1] + "END OF BURST", text)

        # Offline "quit" ends the program by itself.
        self.type_line("//disconnect")
        self.type_line("quit")
        self.assertEqual(self.client.wait(timeout=20), 0)


if __name__ == "__main__":
    TESSEL, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
