#!/usr/bin/env python3
"""The menu bar end to end: the real tessel under an X server against the practice game,
driven with xdotool through the menus' mnemonic keys.  Connect while connected, a layout
and a button colour (the status line the client sends says which), "Save Logfile" (the
file chooser takes a typed path), connect and disconnect after the game ended the
session; then a second start shows the Vote menu with the links the game sent, and a
link opens the stand-in browser.  "Save and Quit" offline ends the program.

    menu_bar_e2e_test.py TESSEL_EXE SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from play_e2e_test import wait_for  # noqa: E402
import practice_game_e2e_test  # noqa: E402

TESSEL = None
SOURCE = None


def keys(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--delay", "60", name], check=True)
        time.sleep(0.15)


class MenuBarEndToEnd(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="menu_bar_e2e.")
        self.home = os.path.join(self.work, "home")
        self.config = os.path.join(self.home, ".Morvane")
        os.makedirs(self.config)
        os.chmod(self.config, 0o700)
        certs = os.path.join(self.work, "certs")
        subprocess.run(["bash", os.path.join(SOURCE, "tests/tools/make_test_ca.sh"), certs], check=True,
                       stdout=subprocess.DEVNULL)
        # The stand-in browser: appends each address it is given.
        self.bin = os.path.join(self.work, "bin")
        os.makedirs(self.bin)
        self.browser_record = os.path.join(self.work, "browser.txt")
        with open(os.path.join(self.bin, "firefox"), "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.browser_record)
        os.chmod(os.path.join(self.bin, "firefox"), 0o700)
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
        shutil.rmtree(self.work, ignore_errors=True)

    # The practice game test's readers of the server's record and the client's log.
    received = practice_game_e2e_test.PracticeGameEndToEnd.received
    log = practice_game_e2e_test.PracticeGameEndToEnd.log
    type_line = practice_game_e2e_test.PracticeGameEndToEnd.type_line

    def start_client(self):
        env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": self.home, "DISPLAY": os.environ["DISPLAY"],
               "SSL_CERT_FILE": os.path.join(self.work, "certs", "ca.pem"), "NO_AT_BRIDGE": "1",
               "GDK_SCALE": "1", "LANG": "C.UTF-8"}
        if "XAUTHORITY" in os.environ:
            env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        self.client = subprocess.Popen([TESSEL], env=env, cwd=self.work, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Morvane$"], capture_output=True,
                                text=True, timeout=30).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        return window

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

        # File > Save Logfile: the scroll-back as HTML in the typed file.
        saved = os.path.join(self.work, "session.html")
        keys("alt+f", "s")
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Save Logfile$"], capture_output=True, timeout=30)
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

        # The game ends the session; File > Connect connects again, File > Disconnect
        # leaves at the name prompt.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        self.type_line("quit")
        wait_for(lambda: "Connection closed by server." in self.log(), what="the game closing the connection")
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
    TESSEL = sys.argv[1]
    SOURCE = sys.argv[2]
    unittest.main(argv=sys.argv[:1])
