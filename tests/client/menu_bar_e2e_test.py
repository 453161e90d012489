#!/usr/bin/env python3
"""The menu bar end to end: the real tessel under an X server against the practice game,
driven with xdotool through the menus' mnemonic keys.  Connect while connected, a layout
and a button colour (the status line the client sends says which), "Save Logfile" (the
file chooser takes a typed path; the game's replies are on lines of their own there),
connect and disconnect after the game ended the session; then a second start shows the
Vote menu with the links the game sent, and a link opens the stand-in browser.  "Save and
Quit" offline ends the program.

    menu_bar_e2e_test.py TESSEL_EXE SOURCE_DIR
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from play_e2e_test import wait_for  # noqa: E402
from practice_session import PracticeSession, find_window, keys, run_main  # noqa: E402


class MenuBarEndToEnd(PracticeSession):
    prefix = "menu_bar_e2e"

    def prepare_home(self):
        # The stand-in browser: appends each address it is given.
        self.bin = os.path.join(self.work, "bin")
        os.makedirs(self.bin)
        self.browser_record = os.path.join(self.work, "browser.txt")
        with open(os.path.join(self.bin, "firefox"), "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.browser_record)
        os.chmod(os.path.join(self.bin, "firefox"), 0o700)

    def start_client(self):
        return super().start_client(self.bin + ":/usr/bin:/bin")

    def identifications(self):
        return [l for l in self.received() if l.startswith("_Tessel ")]

    def status_lines(self):
        return [l for l in self.received() if l.startswith("tslstatus ")]

    def test_menus_drive_the_client(self):
        window = self.start_client()
        wait_for(lambda: self.identifications(), what="the identification")

        # File > Connect while connected: a notice, no second connection.
        keys("alt+f", "c")
        self.type_line("vera")
        wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^Morvane - Player Vera$"],
                                        capture_output=True).returncode == 0, what="the player's title")
        wait_for(lambda: self.status_lines(), what="a first status line")

        # Preferences > Layout > Left Bottom: the status line's layout flag becomes 2.
        keys("alt+p", "Right", "Down", "Down", "Return")
        wait_for(lambda: self.status_lines()[-1].split()[1][12] == "2", what="the left-bottom layout")
        # Themes > Button Colors > Green: the first of the three theme numbers is 60.
        keys("alt+t", "Right", "Down", "Down", "Down", "Down", "Return")
        wait_for(lambda: self.status_lines()[-1].split()[2] == "60", what="the green buttons")

        # //version shows the client's version and asks the game for its own.
        self.type_line("//version")
        wait_for(lambda: "version" in self.received(), what="the game asked for its version")

        # File > Save Logfile: the scroll-back as HTML in the typed file.
        saved = os.path.join(self.work, "session.html")
        keys("alt+f", "s")
        find_window("^Save Logfile$", process=self.client)
        # The chooser may still be setting itself up when it shows: the path is typed
        # again while the dialog stays open.
        for attempt in range(4):
            dialogs = subprocess.run(["xdotool", "search", "--name", "^Save Logfile$"], capture_output=True,
                                     text=True).stdout.split()
            if not dialogs:
                break
            subprocess.run(["xdotool", "windowfocus", "--sync", dialogs[0]])
            time.sleep(1.0)
            # The name field has the focus; a whole path is taken as it is.
            keys("ctrl+a")
            subprocess.run(["xdotool", "type", "--delay", "10", saved], check=True)
            keys("Return")
            try:
                wait_for(lambda: os.path.exists(saved), timeout=10, what="the saved log")
                break
            except AssertionError:
                continue
        wait_for(lambda: os.path.exists(saved), what="the saved log")
        with open(saved, "rb") as f:
            html = f.read().decode("utf-8")
        self.assertIn("You are already connected to the server.", html)
        self.assertIn("Welcome, Vera!", html)
        self.assertTrue(html.startswith("<!DOCTYPE HTML PUBLIC"))
        # The client ends a typed command's echo with its separator and no line end; the
        # game's reply starts a line of its own.
        text = re.sub(r"<[^>]*>", "", html)
        self.assertIsNone(re.search(r"-{73}[^-\r\n]", text), "a reply on the separator's line")
        self.assertRegex(text, r"\nA new adventurer, Vera, steps into the world\.")
        self.assertIn("Morvane Client Version: ", text)
        self.assertIn("Morvane practice game, version 1.0", text)
        self.assertNotIn("Huh?", text)

        # The game ends the session; File > Connect connects again, File > Disconnect
        # leaves at the name prompt.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        self.end_session()
        keys("alt+f", "c")
        wait_for(lambda: len(self.identifications()) == 2, what="a second connection")
        drops = self.log().count("kelv_mw::drop_connection()")
        keys("alt+f", "d")
        wait_for(lambda: self.log().count("kelv_mw::drop_connection()") > drops, what="the disconnect")

        # Offline, File > Save and Quit ends the program, which saves the vote links.
        keys("alt+f", "q")
        self.assertEqual(self.client.wait(timeout=30), 0)
        with open(os.path.join(self.config, "morvane.cfg"), "rb") as f:
            self.assertIn(b"http://localhost/vote/toplist", f.read())

        # A second start shows the Vote menu; its first link opens the stand-in browser.
        self.start_client()
        wait_for(lambda: len(self.identifications()) == 3, what="the third connection")
        keys("alt+v", "Down", "Return")
        wait_for(lambda: os.path.exists(self.browser_record), what="the browser")
        with open(self.browser_record) as f:
            self.assertIn("http://localhost/vote/toplist", f.read())
        keys("alt+f", "q")
        self.assertEqual(self.client.wait(timeout=30), 0)


if __name__ == "__main__":
    run_main()
