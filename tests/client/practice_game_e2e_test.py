#!/usr/bin/env python3
"""The practice game end to end: the real tessel under an X server against the practice
server's game (--game) on the game port.  A name is typed and the character logs in, a
ping is answered, the game's sound cues play from a sound pack made here (ALSA's default
device is a file device whose file is a FIFO drained by this test), and quitting saves
the character's file.

    practice_game_e2e_test.py TESSEL_EXE SOURCE_DIR
"""

import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from play_e2e_test import wait_for  # noqa: E402
from practice_session import PracticeSession, run_main  # noqa: E402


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


class PracticeGameEndToEnd(PracticeSession):
    prefix = "practice_game_e2e"

    def prepare_home(self):
        os.makedirs(os.path.join(self.config, "soundpack", "practice"))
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

    def tearDown(self):
        if self.client and self.client.poll() is None:
            self.client.kill()
            self.client.wait()
        # Unblocks the drain if the client never opened the FIFO.
        try:
            fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
            os.close(fd)
        except OSError:
            pass
        super().tearDown()

    def test_name_login_ping_sound_and_quit(self):
        self.start_client()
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
    run_main()
