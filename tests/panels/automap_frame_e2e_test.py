#!/usr/bin/env python3
"""The undocked map with the real tessel under a window manager (openbox, started by
with_xvfb.sh -w) against the practice game.  A character whose file says the map is
undocked and shown has the map window at the map's size, floating on the main window, from
the start: before the login, after it, and once the player has clicked into the main
window.  Ctrl+M hides it and brings it back the same way, Maps > Docked Map puts the map
into the main window and takes it out again, and the next run, from the file the program
saved, brings the map back right.  A character whose map is docked never gets the window.

    automap_frame_e2e_test.py TESSEL_EXE SOURCE_DIR
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from play_e2e_test import wait_for  # noqa: E402
from practice_session import PracticeSession, keys, run_main, screenshot  # noqa: E402

# The map panel at a cell size of 11: a view of 201 pixels square with its border and tab strip.
PANEL = (203, 224)


def map_panels(shot):
    """Where a map panel of PANEL's size is drawn in a screenshot: its border (one colour,
    black corners) with the tab strip's line 21 rows below the top."""
    width, height, pixels = shot
    w, h = PANEL

    def colour(x, y):
        i = (y * width + x) * 3
        return pixels[i:i + 3]

    def line(x, y, length, c):
        i = (y * width + x) * 3
        return pixels[i:i + 3 * length] == c * length

    black = b"\0\0\0"
    found = []
    for y in range(height - h + 1):
        x = 0
        while x + w <= width:
            c = colour(x + 1, y)
            if (c != black and colour(x, y) == black and colour(x + w - 1, y) == black and line(x + 1, y, w - 2, c)
                    and line(x, y + 21, w, c) and line(x + 1, y + h - 1, w - 2, c)
                    and all(colour(x, y + r) == c and colour(x + w - 1, y + r) == c for r in (1, h // 2, h - 2))):
                found.append((x, y))
                x += w
            else:
                x += 1
    return found


class AutomapFrameEndToEnd(PracticeSession):
    prefix = "automap_frame_e2e"

    def prepare_home(self):
        # The files as the program writes them: the system file names the character, whose
        # file has the map undocked and shown (the options left out take their defaults).
        with open(os.path.join(self.config, "morvane.cfg"), "w") as f:
            f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n<system_config_list>\n'
                    "  <curr_config>Aldric</curr_config>\n  <system_audio_enable>0</system_audio_enable>\n"
                    "</system_config_list>\n")
        os.makedirs(os.path.join(self.config, "char_configs"))
        with open(self.char_file(), "w") as f:
            f.write("<single_config>\n  <name>Aldric</name>\n  <automap_docked>0</automap_docked>\n"
                    "  <automap_display>1</automap_display>\n  <automap_size>11</automap_size>\n"
                    "</single_config>\n")

    def char_file(self):
        return os.path.join(self.config, "char_configs", "Aldric.cfg")

    def saved_map_options(self):
        with open(self.char_file()) as f:
            text = f.read()
        return tuple(int(re.search(r"<%s>(\d+)</%s>" % (name, name), text).group(1))
                     for name in ("automap_docked", "automap_display"))

    def map_windows(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Morvane Map$"], capture_output=True,
                             text=True).stdout
        return [int(w) for w in out.split()]

    def map_state(self):
        """What the X server shows of the map window: its client size and whether it stands
        above the main window; None while no map window is on the screen."""
        windows = self.map_windows()
        if len(windows) != 1:
            return None if not windows else "%d map windows" % len(windows)
        info = subprocess.run(["xwininfo", "-id", str(windows[0])], capture_output=True, text=True).stdout
        size = tuple(int(re.search(r"%s: *(\d+)" % name, info).group(1)) for name in ("Width", "Height"))
        stacking = [int(w, 16) for w in re.findall(
            r"0x[0-9a-f]+", subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True,
                                           text=True).stdout)]
        above = windows[0] in stacking and self.main in stacking and \
            stacking.index(windows[0]) > stacking.index(self.main)
        return size, above

    def expect_floating_map(self, when):
        """The map window is on the screen at the panel's size, above the main window, with
        the panel drawn in it."""
        wanted = (PANEL, True)
        try:
            wait_for(lambda: self.map_state() == wanted, what="the map window")
        except AssertionError:
            self.fail("%s: the map window is %r (size, above the main window), not %r"
                      % (when, self.map_state(), wanted))
        wait_for(lambda: map_panels(screenshot(str(self.map_windows()[0]))) == [(0, 0)],
                 what="the map panel in the map window " + when)

    def expect_docked_map(self, when):
        """No map window; the map is drawn inside the main window."""
        wait_for(lambda: not self.map_windows(), what="the map window gone " + when)
        wait_for(lambda: len(map_panels(screenshot(str(self.main)))) == 1,
                 what="the map panel in the main window " + when)

    def map_flags(self):
        """The map's display and docked flags of the client's last status line."""
        lines = [l for l in self.received() if l.startswith("tslstatus ")]
        return lines[-1].split()[1][13:15] if lines else ""

    def start(self):
        self.main = int(self.start_client())

    def log_in(self):
        self.type_line("aldric")
        wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^Morvane - Player Aldric$"],
                                        capture_output=True).returncode == 0, what="the login")

    def click_main(self):
        """The player clicks into the main window: the manager raises it and gives it the keys."""
        subprocess.run(["xdotool", "windowactivate", "--sync", str(self.main)], check=True)

    def toggle_docked(self, when):
        """Maps > Docked Map, from the main window; then the map is where the player put it."""
        docking = self.map_flags() == "10"  # shown and undocked now
        self.click_main()
        keys("alt+m", "Down", "Down", "Return")
        wait_for(lambda: self.map_flags() == ("11" if docking else "10"), what="the map docked or undocked " + when)
        if docking:
            self.expect_docked_map(when)
        else:
            self.expect_floating_map(when)

    def quit(self):
        self.click_main()
        self.end_session()
        self.type_line("quit")
        self.assertEqual(self.client.wait(timeout=30), 0)

    def test_the_undocked_map_floats_on_the_main_window_run_after_run(self):
        # First run, from the file written above.
        self.start()
        self.expect_floating_map("before the login")
        self.log_in()
        self.expect_floating_map("after the login")
        self.click_main()
        self.expect_floating_map("once the main window was clicked")

        # Ctrl+M hides the map window; again, it comes back as it was.
        keys("ctrl+m")
        wait_for(lambda: self.map_flags() == "00", what="the map switched off")
        wait_for(lambda: self.map_state() is None, what="the map window hidden")
        self.click_main()
        keys("ctrl+m")
        wait_for(lambda: self.map_flags() == "10", what="the map switched on")
        self.expect_floating_map("after Ctrl+M twice")

        # Maps > Docked Map: the map goes into the main window; again, out into its window.
        self.toggle_docked("once docked")
        self.toggle_docked("undocked again")
        self.quit()
        self.assertEqual(self.saved_map_options(), (0, 1))

        # Next run, from the file the program saved: the same, before and after the login;
        # this time the player leaves the map docked.
        self.start()
        self.expect_floating_map("next run, before the login")
        self.log_in()
        self.expect_floating_map("next run, after the login")
        self.toggle_docked("next run, once docked")
        self.quit()
        self.assertEqual(self.saved_map_options(), (1, 1))

        # A docked map stays in the main window from the start.
        self.start()
        self.expect_docked_map("docked run, before the login")
        self.log_in()
        self.expect_docked_map("docked run, after the login")
        self.quit()


if __name__ == "__main__":
    run_main()
