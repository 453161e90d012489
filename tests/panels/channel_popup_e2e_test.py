#!/usr/bin/env python3
"""Channels and pop-ups end to end: the real tessel under an X server against the practice
game on the game port.  Chat lines reach the channel window, the help pop-up opens with the
text the game diverts into it, and its place is remembered after the program is restarted.

    channel_popup_e2e_test.py TESSEL_EXE SOURCE_DIR
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from play_e2e_test import wait_for  # noqa: E402
from practice_session import PracticeSession, run_main  # noqa: E402



class ChannelPopupEndToEnd(PracticeSession):
    prefix = "channel_popup_e2e"

    def start_and_log_in(self):
        logins = self.received().count("aldric")
        self.window = self.start_client()
        wait_for(lambda: len([l for l in self.received() if l.startswith("_Tessel ")]) > logins,
                 what="the identification")
        self.type_line("aldric")
        wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^Morvane - Player Aldric$"],
                                        capture_output=True).returncode == 0, what="the player's title")

    def quit(self):
        self.end_session()
        self.type_line("quit")
        self.assertEqual(self.client.wait(timeout=30), 0)

    def selected_text(self, x1, y1, x2, y2):
        """Drags a selection from one screen point to another and reads the primary selection."""
        subprocess.run(["xdotool", "mousemove", str(x1), str(y1), "sleep", "0.1", "mousedown", "1", "sleep", "0.1",
                        "mousemove", str(x1 + 30), str(y1), "sleep", "0.1", "mousemove", str(x2), str(y2),
                        "sleep", "0.1", "mouseup", "1", "sleep", "0.2"], check=True)
        out = subprocess.run(["xclip", "-o", "-selection", "primary"], capture_output=True, timeout=10)
        return out.stdout.decode("utf-8", "replace")

    def open_help(self, times):
        # Ctrl+1 toggles the first pop-up; the game fills it when it opens.
        subprocess.run(["xdotool", "key", "ctrl+1"], check=True)
        wait_for(lambda: self.received().count("helppopup") >= times, what="the help pop-up's command")
        self.assertIn("tslwindow open help", self.received())
        out = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Practice help$"],
                                              capture_output=True, text=True).stdout.split(),
                       what="the help pop-up on screen")
        return out[0]

    def geometry(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout
        m = re.search(r"Position: (-?\d+),(-?\d+)", out)
        return int(m.group(1)), int(m.group(2))

    def char_file(self):
        with open(os.path.join(self.config, "char_configs", "Aldric.cfg"), "rb") as f:
            return f.read().decode("latin-1")

    def test_chat_tabs_and_the_help_popup_across_a_restart(self):
        # First session: the channel window is off, so the chat shows in the main window,
        # and so says the game's line about the chat there.
        self.start_and_log_in()
        main = wait_for(lambda: self.main_text(), what="the game's line about the chat")
        self.assertIn("Mira tells you 'Welcome to Morvane!'", main)
        self.assertIn("Chat shows in this window while the tabbed channel window is off", main)
        # The help pop-up opens with the game's text and is moved.
        popup = self.open_help(1)
        wait_for(lambda: "look, say, chime" in self.selected_text(*self.inside(popup)),
                 what="the help text in the pop-up")
        subprocess.run(["xdotool", "windowmove", "--sync", popup, "400", "300"], check=True)
        wait_for(lambda: self.geometry(popup) == (400, 300), what="the pop-up moved")
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
        self.quit()
        saved = self.char_file()
        self.assertRegex(saved, r"<name>help</name>\s*<x>400</x>\s*<y>300</y>")

        # The player switches the channel window on, without duplicates in the main window,
        # and takes a larger text font.
        self.assertIn("<channel_window_enable>0</channel_window_enable>", saved)
        self.assertIn("<channel_window_dupe>1</channel_window_dupe>", saved)
        self.assertIn("<font_size>8</font_size>", saved)
        with open(os.path.join(self.config, "char_configs", "Aldric.cfg"), "w", encoding="latin-1") as f:
            f.write(re.sub(r"<channel_window_dupe>1</channel_window_dupe>", "<channel_window_dupe>0</channel_window_dupe>",
                           re.sub(r"<channel_window_enable>0</channel_window_enable>",
                                  "<channel_window_enable>1</channel_window_enable>",
                                  re.sub(r"<font_size>8</font_size>", "<font_size>10</font_size>", saved))))

        # Second session: the chat is in the channel window, not in the main window, and
        # the pop-up opens where it was left.
        self.start_and_log_in()
        top = wait_for(lambda: self.channel_text(), what="the chat in the channel window")
        for said in ("Aldric gossips 'Fair winds, everyone.'", "Mira tells you 'Welcome to Morvane!'"):
            self.assertIn(said, top)
        popup = self.open_help(2)
        self.assertEqual(self.geometry(popup), (400, 300))
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
        self.quit()
        self.assertNotIn("no handler for tag", self.log())
        # The character's font came back with the login and is saved again as it was.
        self.assertIn("<font_size>10</font_size>", self.char_file())

    def inside(self, window):
        x, y = self.geometry(window)
        return x + 5, y + 3, x + 300, y + 150

    def main_text(self):
        # Without the channel window the main output window fills the top of the column; a
        # drag from its top to below it selects all it shows.
        x, y = self.geometry(self.window)
        text = self.selected_text(x + 300, y + 60, x + 500, y + 640)
        return text if "Preferences > Tabbed Channel Window" in text else None

    def channel_text(self):
        # The "(all)" tab is shown first: its display fills the top of the main column,
        # under the menu bar and the tabs.
        x, y = self.geometry(self.window)
        text = self.selected_text(x + 300, y + 60, x + 860, y + 150)
        return text if "Mira tells you" in text else None


if __name__ == "__main__":
    run_main()
