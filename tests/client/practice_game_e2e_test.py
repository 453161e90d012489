#!/usr/bin/env python3
"""The practice game end to end: the real tessel under an X server against the practice
server's game (--game) on the game port.  A name is typed and the character logs in, a
ping is answered, the game's sound cues play from a sound pack made here (ALSA's default
device is a file device whose file is a FIFO drained by this test), and quitting saves
the character's file.

    practice_game_e2e_test.py TESSEL_EXE SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from play_e2e_test import wait_for  # noqa: E402

TESSEL = None
SOURCE = None


class AudioDrain(threading.Thread):
    """Reads what the client plays from the FIFO and notes whether any sample was not
    silence; keeps nothing else."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.heard = threading.Event()
        self.bytes = 0

    def run(self):
        with open(self.path, "rb") as f:
            while True:
                block = f.read(65536)
                if not block:
                    return
                self.bytes += len(block)
                if not self.heard.is_set() and block.count(0) != len(block):
                    self.heard.set()


class PracticeGameEndToEnd(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="practice_game_e2e.")
        self.home = os.path.join(self.work, "home")
        self.config = os.path.join(self.home, ".Morvane")
        os.makedirs(os.path.join(self.config, "soundpack", "practice"))
        os.chmod(self.config, 0o700)
        certs = os.path.join(self.work, "certs")
        subprocess.run(["bash", os.path.join(SOURCE, "tests/tools/make_test_ca.sh"), certs], check=True,
                       stdout=subprocess.DEVNULL)
        # The game's cues, made here: a short tone each.
        for name, freq in (("welcome", 440), ("chime", 880)):
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "1",
                            os.path.join(self.config, "soundpack", "practice", name + ".ogg"),
                            "synth", "0.3", "sine", str(freq)], check=True)
        self.fifo = os.path.join(self.work, "audio.raw")
        os.mkfifo(self.fifo)
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n' % self.fifo)
        self.drain = AudioDrain(self.fifo)
        self.drain.start()

        self.record = os.path.join(self.work, "game.record")
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE, "tests/tools/practice_server.py"), "--game", "--port", "3102",
             "--cert-dir", certs, "--record", self.record],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.server.stdout.readline().decode()
        self.assertTrue(line.startswith("listening on"), line)
        self.client = None

    def tearDown(self):
        if self.client and self.client.poll() is None:
            self.client.kill()
            self.client.wait()
        self.server.terminate()
        self.server.wait()
        # Unblocks the drain if the client never opened the FIFO.
        try:
            fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
            os.close(fd)
        except OSError:
            pass
        shutil.rmtree(self.work, ignore_errors=True)

    def received(self):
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

    def type_line(self, text):
        subprocess.run(["xdotool", "type", "--delay", "5", text], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)

    def test_name_login_ping_sound_and_quit(self):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "DISPLAY": os.environ["DISPLAY"],
               "SSL_CERT_FILE": os.path.join(self.work, "certs", "ca.pem"), "NO_AT_BRIDGE": "1",
               "GDK_SCALE": "1", "LANG": "C.UTF-8"}
        if "XAUTHORITY" in os.environ:
            env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        self.client = subprocess.Popen([TESSEL], env=env, cwd=self.work, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Morvane$"], capture_output=True,
                                text=True, timeout=30).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        wait_for(lambda: [l for l in self.received() if l.startswith("_Tessel ")], what="the identification")

        # The name: the character logs in and the title says who plays.
        self.type_line("aldric")
        wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^Morvane - Player Aldric$"],
                                        capture_output=True).returncode == 0, what="the player's title")

        # The welcome cue plays from the sound pack.
        self.assertTrue(self.drain.heard.wait(20), "no sound reached the audio device")

        # Within a ping period, a ping goes out and its answer is measured.
        wait_for(lambda: "kelv_mw::receive_pong() - round trip" in self.log(), timeout=30, what="a ping answered")
        self.assertIn("tsping", self.received())

        # The game ends the session; offline "quit" ends the program, which saves.
        self.type_line("quit")
        wait_for(lambda: "kelv_mw::drop_connection() - Connection closed by server." in self.log(),
                 what="the game closing the connection")
        self.type_line("quit")
        self.assertEqual(self.client.wait(timeout=30), 0)

        char_file = os.path.join(self.config, "char_configs", "Aldric.cfg")
        self.assertTrue(os.path.exists(char_file), os.listdir(self.config))
        with open(char_file, "rb") as f:
            self.assertIn(b"Aldric", f.read())
        with open(os.path.join(self.config, "morvane.cfg"), "rb") as f:
            self.assertIn(b"PRACTICE-ALDRIC", f.read())
        self.assertNotIn("no handler for tag 'login'", self.log())


if __name__ == "__main__":
    TESSEL = sys.argv.pop(1)
    SOURCE = sys.argv.pop(1)
    unittest.main()
