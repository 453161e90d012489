#!/usr/bin/env python3
"""The practice game end to end: the real tessel under an X server against the practice
server's game (--game) on the game port.  A name is typed and the character logs in, a
ping is answered, the game's sound cues play from a sound pack made here (ALSA's default
device is a file device whose file is a FIFO drained by this test), and quitting saves
the character's file.  A fresh character gets the direction buttons and function keys
switched on by the game at login, and the training dummy's fight raises the map's combat
flag and fills the enemy bar, which each hit lowers (read back from the window's pixels).

    practice_game_e2e_test.py TESSEL_EXE SOURCE_DIR
"""

import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from play_e2e_test import wait_for  # noqa: E402
from practice_session import ENEMY_FILL, PracticeSession, count_colour, run_main, screenshot  # noqa: E402


def combat_pixels(shot):
    """Pixels of the map's "Combat!" text: its pink, (255, 128, 128), or that pink laid
    over the black tab strip at the glyphs' edges."""
    width, height, pixels = shot
    n = 0
    for i in range(0, width * height * 3, 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        n += r >= 96 and g == b and abs(r - 2 * g) <= 3
    return n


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
        self.end_session()
        self.type_line("quit")
        self.assertEqual(self.client.wait(timeout=30), 0)

        char_file = os.path.join(self.config, "char_configs", "Aldric.cfg")
        self.assertTrue(os.path.exists(char_file), os.listdir(self.config))
        with open(char_file, "rb") as f:
            self.assertIn(b"Aldric", f.read())
        with open(os.path.join(self.config, "morvane.cfg"), "rb") as f:
            self.assertIn(b"PRACTICE-ALDRIC", f.read())
        self.assertNotIn("no handler for tag 'login'", self.log())


    def status_flags(self):
        """The flags of the client's last status line ("" before the first one)."""
        lines = [l for l in self.received() if l.startswith("tslstatus ")]
        return lines[-1].split()[1] if lines else ""

    def test_panels_on_at_login_and_the_dummy_fight(self):
        window = self.start_client()
        wait_for(lambda: [l for l in self.received() if l.startswith("_Tessel ")], what="the identification")
        self.type_line("brynn")
        wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^Morvane - Player Brynn$"],
                                        capture_output=True).returncode == 0, what="the player's title")

        # A new character has the direction buttons and function keys off; the game's
        # "config" commands switch them on (the status line's third and fifth flags).
        wait_for(lambda: self.status_flags()[2:5:2] == "11", timeout=30,
                 what="the direction buttons and function keys on: %r" % self.status_flags())
        self.assertNotIn("bad command", self.log())
        self.assertNotIn("unknown command", self.log())

        # To the Practice Yard (east, then north): the map shows the area's name, no flag.
        for step in ("east", "north"):
            self.type_line(step)
            wait_for(lambda: step in self.received(), what="the step " + step)
        def enemy_fill():
            return count_colour(screenshot(window), ENEMY_FILL)

        quiet = combat_pixels(screenshot(window))
        self.assertEqual(enemy_fill(), 0, "no enemy before the fight")
        # "fight" squares up to the dummy: the map's tab strip says "Combat!" and the enemy
        # bar is full.
        self.type_line("fight")
        wait_for(lambda: combat_pixels(screenshot(window)) > quiet + 20, what="the combat flag")
        health = wait_for(enemy_fill, what="the dummy's health")
        # Each hit lowers the bar; the third fells the dummy: the flag and the bar go.
        for _ in range(2):
            self.type_line("hit")
            before = health
            health = wait_for(lambda: (lambda n: n if 0 < n < before else 0)(enemy_fill()),
                              what="the dummy's health lower than %d" % before)
        self.type_line("hit")
        wait_for(lambda: combat_pixels(screenshot(window)) <= quiet, what="the combat flag gone")
        wait_for(lambda: enemy_fill() == 0, what="the enemy bar empty")
        # A prayer takes the player out of a fight: the flag goes too.
        self.type_line("fight")
        wait_for(lambda: combat_pixels(screenshot(window)) > quiet + 20, what="the combat flag again")
        self.type_line("recall")
        wait_for(lambda: combat_pixels(screenshot(window)) <= quiet, what="the combat flag gone after recall")

        self.end_session()
        self.type_line("quit")
        self.assertEqual(self.client.wait(timeout=30), 0)


if __name__ == "__main__":
    run_main()
