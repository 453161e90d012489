"""The common ground of the end-to-end tests that play the practice game with the real
client: a fresh HOME with a private configuration folder, a throw-away test CA, the
practice game (practice_server.py --game) on the game port recording what it receives,
and the client started against it under the test's X server.

A test module subclasses PracticeSession and ends with run_main(); it is run as
    TEST.py TESSEL_EXE SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest


class PracticeSession(unittest.TestCase):
    tessel = None
    source = None
    prefix = "practice_session"
    START_UP_DONE = "Filesystem updater -------"
    CONNECTION_CLOSED = "kelv_mw::drop_connection() - Connection closed by server."

    def prepare_home(self):
        """What a test puts into HOME before the game starts (sound packs, a browser)."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix=self.prefix + ".")
        self.home = os.path.join(self.work, "home")
        self.config = os.path.join(self.home, ".Morvane")
        os.makedirs(self.config)
        os.chmod(self.config, 0o700)
        self.certs = os.path.join(self.work, "certs")
        subprocess.run(["bash", os.path.join(self.source, "tests/tools/make_test_ca.sh"), self.certs], check=True,
                       stdout=subprocess.DEVNULL)
        self.client = None
        self.prepare_home()
        self.record = os.path.join(self.work, "game.record")
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(self.source, "tests/tools/practice_server.py"), "--game", "--port", "3102",
             "--cert-dir", self.certs, "--record", self.record],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.server.stdout.readline().decode()
        self.assertTrue(line.startswith("listening on"), line)

    def tearDown(self):
        if self.client and self.client.poll() is None:
            self.client.kill()
            self.client.wait()
        self.server.terminate()
        self.server.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def received(self):
        """The lines the game received, without their line ends."""
        try:
            with open(self.record, "rb") as f:
                return f.read().decode("latin-1").split("\n")[:-1]
        except FileNotFoundError:
            return []

    def log(self):
        try:
            with open(os.path.join(self.config, "tessel_log.txt"), "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def end_session(self):
        """Types "quit": the game says farewell and closes the connection; waits until the client
        has dropped it, so that what is typed next is read offline. The log is kept from run to
        run in the same HOME, so only a drop after this call counts."""
        dropped = self.log().count(self.CONNECTION_CLOSED)
        self.type_line("quit")
        self.wait_for_log_line(self.CONNECTION_CLOSED, dropped, 20, "the game closing the connection")

    def wait_for_log_line(self, line, seen, timeout, what):
        """Waits until the log holds the line more often than the `seen` times counted before."""
        deadline = time.monotonic() + timeout
        while self.log().count(line) <= seen:
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            time.sleep(0.05)

    def type_line(self, text):
        subprocess.run(["xdotool", "type", "--delay", "5", text], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)

    def start_client(self, path="/usr/bin:/bin", extra_env=None, output=None):
        """Starts the client and gives its main window the keyboard; returns the window. What
        it writes to its standard output and error goes to the file named by output, if any."""
        env = {"PATH": path, "HOME": self.home, "DISPLAY": os.environ["DISPLAY"],
               "SSL_CERT_FILE": os.path.join(self.certs, "ca.pem"), "NO_AT_BRIDGE": "1",
               "GDK_SCALE": "1", "LANG": "C.UTF-8"}
        if "XAUTHORITY" in os.environ:
            env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        env.update(extra_env or {})
        started = self.log().count(self.START_UP_DONE)
        out = open(output, "wb") if output else subprocess.DEVNULL
        try:
            self.client = subprocess.Popen([self.tessel], env=env, cwd=self.work, stdout=out,
                                           stderr=subprocess.STDOUT if output else subprocess.DEVNULL)
        finally:
            if output:
                out.close()
        window = find_window("^Morvane$", process=self.client)
        # The client opens the sound card and starts the sound-pack updater just after its
        # window first shows; keys sent while it does so can reach a menu before the menu
        # has the keyboard. The updater's first log line says that work is done.
        self.wait_for_log_line(self.START_UP_DONE, started, 30, "the client's start-up")
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        return window


def keys(*names):
    """Presses keys one after the other, as a player does; a menu opened by a key takes the
    next key once it is up."""
    for name in names:
        subprocess.run(["xdotool", "key", "--delay", "60", name], check=True)
        time.sleep(0.15)


def find_window(title, timeout=30.0, process=None):
    """The first window whose name matches the title, once there is one. Asked again and again
    rather than through xdotool's own wait: the xdotool at hand ends a search with an X error
    when a window it listed is destroyed before it reads it (the client makes and drops windows
    as it starts), and its wait does not survive that. A process given that ends first fails
    the wait at once."""
    deadline = time.monotonic() + timeout
    while True:
        found = subprocess.run(["xdotool", "search", "--name", title], capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        if process is not None and process.poll() is not None:
            raise AssertionError("the program ended (status %d) before a window %r showed" % (process.returncode, title))
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for a window named %r" % title)
        time.sleep(0.05)


def screenshot(window):
    """The window's pixels as (width, height, bytes of RGB)."""
    data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True, check=True,
                          timeout=30).stdout
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] in (b"255", b"65535"), fields
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    if fields[3] == b"65535":
        pixels = pixels[0:width * height * 6:2]  # the high byte of each 16-bit sample
    return width, height, pixels[:width * height * 3]


# The fill of the status display's enemy bar.
ENEMY_FILL = (128, 64, 32)


def count_colour(shot, colour, rows=None):
    width, height, pixels = shot
    first, last = rows if rows else (0, height)
    wanted = bytes(colour)
    return sum(1 for y in range(first, last) for x in range(width)
               if pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] == wanted)


def run_main():
    PracticeSession.tessel = sys.argv.pop(1)
    PracticeSession.source = sys.argv.pop(1)
    unittest.main()
