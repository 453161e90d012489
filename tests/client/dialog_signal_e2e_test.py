#!/usr/bin/env python3
"""A signal that ends the program while one of its modal dialogs is open, end to end under a
window manager (openbox), as a player meets it: the real client logged in to the practice
game, File > Save Logfile's file dialog or one of the two font dialogs open, then SIGINT,
SIGTERM or SIGHUP (a terminal's Ctrl+C, a logout, a closed terminal), sent to the client or,
through scripts/run.sh, to the script's whole process group.  The dialog goes as its Cancel
would take it, then the program ends as it does without a dialog: status 0, the new
character saved, the log's last line its exit line, nothing left running.

    dialog_signal_e2e_test.py TESSEL_EXE SOURCE_DIR

The test has the game port to itself (a network of its own, or the CTest lock "port3102").
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import run_script_e2e_test  # noqa: E402
from play_e2e_test import wait_for  # noqa: E402
from practice_session import PracticeSession, keys  # noqa: E402

EXIT_LINE = "--------------------------- PROGRAM EXIT --------------------------"

# Each dialog: the menu keys that open it and its window's title.
DIALOGS = {
    "Save Logfile": (("alt+f", "s"), "^Save Logfile$"),
    "Change Font": (("alt+t", "f"), "^Choose font$"),
    "Change Button Font": (("alt+t", "b"), "^Choose font$"),
}


def shown_windows(title):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True,
                          text=True).stdout.split()


class DialogEnding:
    """What every case does and checks; the class that mixes it in starts the client and
    gives log() and config."""

    def log_in(self, name):
        self.type_line(name.lower())
        wait_for(lambda: shown_windows("^Morvane - Player %s$" % name), what="the player's title")
        self.char_file = os.path.join(self.config, "char_configs", name + ".cfg")
        self.assertFalse(os.path.exists(self.char_file), "a new character is saved only on the way out")

    def open_dialog(self, dialog):
        menu_keys, title = DIALOGS[dialog]
        keys(*menu_keys)
        wait_for(lambda: shown_windows(title), what="the %s dialog" % dialog)
        return title

    def check_ended_in_order(self, title, wait_exit, what):
        """The dialog goes, the program ends with status 0, its character saved and its log
        ending with the exit line."""
        wait_for(lambda: not shown_windows(title), what="the dialog to go (%s)" % what)
        self.assertEqual(wait_exit(), 0, what)
        log = self.log()
        self.assertEqual(log.rstrip("\n").split("\n")[-1], EXIT_LINE, log[-2000:])
        self.assertNotIn("exit forced", log)
        self.assertTrue(os.path.exists(self.char_file), os.listdir(os.path.dirname(self.char_file)))


class SignalWithDialogOpen(PracticeSession, DialogEnding):
    prefix = "dialog_signal_e2e"

    # Every dialog, and every signal that ends the program, at least once.
    CASES = [
        ("Save Logfile", signal.SIGINT, "Aldric"),
        ("Change Font", signal.SIGTERM, "Brenna"),
        ("Change Button Font", signal.SIGHUP, "Cedric"),
    ]

    def test_a_signal_ends_the_dialog_then_the_program(self):
        for dialog, sig, name in self.CASES:
            with self.subTest(dialog=dialog, signal=sig.name):
                try:
                    self.start_client()
                    self.log_in(name)
                    title = self.open_dialog(dialog)
                    os.kill(self.client.pid, sig)
                    self.check_ended_in_order(title, lambda: self.client.wait(timeout=30), dialog)
                finally:
                    # A client left hanging would hold the game's one connection.
                    if self.client.poll() is None:
                        self.client.kill()
                        self.client.wait()


class CtrlCThroughRunScript(run_script_e2e_test.ScriptCase, DialogEnding):
    """scripts/run.sh as the run-script test starts it; Ctrl+C in its terminal is SIGINT to
    the script's whole process group: the client, the practice game and the script."""
    work_prefix = "dialog_signal_e2e."

    def start_script(self):
        """The script, up to the client's start-up, with the client's window in focus."""
        started = self.log().count(PracticeSession.START_UP_DONE)
        super().start_script()
        wait_for(lambda: self.log().count(PracticeSession.START_UP_DONE) > started, timeout=60,
                 what="the client's start-up: %s" % self.output())
        window = shown_windows("^Morvane$")[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)

    def test_ctrl_c_ends_the_dialog_then_the_client_and_the_game(self):
        for dialog, name in (("Save Logfile", "Dorian"), ("Change Font", "Elspeth")):
            with self.subTest(dialog=dialog):
                try:
                    self.start_script()
                    self.log_in(name)
                    title = self.open_dialog(dialog)
                    group = self.script.pid
                    os.killpg(group, signal.SIGINT)
                    self.check_ended_in_order(title, lambda: self.script.wait(timeout=60), dialog)
                    self.assertNotIn("Segmentation fault", self.output())
                    # Nothing of the script's process group is left: no practice game either.
                    with self.assertRaises(ProcessLookupError):
                        os.killpg(group, 0)
                finally:
                    self.stop_script()


if __name__ == "__main__":
    PracticeSession.tessel = run_script_e2e_test.TESSEL = sys.argv.pop(1)
    PracticeSession.source = run_script_e2e_test.SOURCE = sys.argv.pop(1)
    unittest.main()
