#!/usr/bin/env python3
"""The status displays with the real tessel and the practice game: after the login the
status display and status bar show, a ping's time appears, a fight changes the bars, and a
disconnect resets and hides them.  The window's pixels are read back from the X server.

    status_e2e_test.py TESSEL_EXE SOURCE_DIR
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from play_e2e_test import wait_for  # noqa: E402
from practice_session import ENEMY_FILL, PracticeSession, count_colour, run_main, screenshot  # noqa: E402

HP_FILL = (128, 0, 0)


def count_green_text(shot, rows):
    # The ping time is green text drawn with the glyphs' coverage.
    width, _, pixels = shot
    n = 0
    for y in range(*rows):
        for x in range(width):
            i = (y * width + x) * 3
            n += pixels[i] == 0 and pixels[i + 2] == 0 and pixels[i + 1] > 100
    return n


class StatusEndToEnd(PracticeSession):
    prefix = "status_e2e"

    def test_bars_ping_fight_and_disconnect(self):
        window = self.start_client("/usr/bin:/bin:/usr/local/bin")
        wait_for(lambda: [l for l in self.received() if l.startswith("_Tessel ")], what="the identification")

        # Offline: neither the status display nor the status bar shows.
        shot = screenshot(window)
        self.assertEqual(count_colour(shot, HP_FILL), 0)

        self.type_line("aldric")
        wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^Morvane - Player Aldric$"],
                                        capture_output=True).returncode == 0, what="the login")
        # The status display shows the practice game's hit points (120 of 150).
        hp_before = wait_for(lambda: count_colour(screenshot(window), HP_FILL), what="the hit-point bar")
        height = screenshot(window)[1]
        bottom = (height - 120, height)

        # The first ping's time appears in the status bar.
        wait_for(lambda: "kelv_mw::receive_pong() - round trip" in self.log(), timeout=40, what="a ping answered")
        wait_for(lambda: count_green_text(screenshot(window), bottom) > 20, what="the ping time shown")

        # A fight: the enemy's bar appears and the player's hit points go down round by round.
        self.type_line("kill rat")
        wait_for(lambda: count_colour(screenshot(window), ENEMY_FILL) > 0, what="the enemy's bar")
        wait_for(lambda: 0 < count_colour(screenshot(window), HP_FILL) < hp_before, what="fewer hit points")
        wait_for(lambda: "ncombat" in self.log() or count_colour(screenshot(window), ENEMY_FILL) == 0,
                 timeout=30, what="the end of the fight")

        # The game ends the session: the displays are reset and hidden.
        self.end_session()
        wait_for(lambda: count_colour(screenshot(window), HP_FILL) == 0, what="the status display hidden")
        shot = screenshot(window)
        self.assertEqual(count_green_text(shot, bottom), 0, "the status bar is hidden")
        self.assertEqual(count_colour(shot, ENEMY_FILL), 0)
        self.type_line("quit")
        self.assertEqual(self.client.wait(timeout=30), 0)


if __name__ == "__main__":
    run_main()
