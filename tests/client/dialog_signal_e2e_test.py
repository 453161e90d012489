#!/usr/bin/env python3
"""A signal that ends the program while one of its modal dialogs is open, end to end under a
window manager (openbox), as a player meets it: the real client logged in to the practice
game, File > Save Logfile's file dialog or one of the two font dialogs open, then SIGINT,
SIGTERM or SIGHUP (a terminal's Ctrl+C, a logout, a closed terminal), sent to the client or,
through scripts/run.sh, to the script's whole process group.  The dialog goes as its Cancel
would take it, then the program ends as it does without a dialog: status 0, the new
character saved, the log's last line its exit line, nothing left running.

The file dialog's own question ("A file named ... already exists. Do you want to replace
it?") runs a loop of the toolkit's that the client does not see, inside which the file
dialog cannot end: there the program waits ten ticks for it, saves what its end would
save and ends without taking its windows down, the existing file left as it was.

    dialog_signal_e2e_test.py TESSEL_EXE SOURCE_DIR

The test has the game port to itself (a network of its own, or the CTest lock "port3102").
"""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import run_script_e2e_test  # noqa: E402
from play_e2e_test import wait_for  # noqa: E402
from practice_session import PracticeSession, keys  # noqa: E402
from run_script_e2e_test import EXIT_LINE, saved_files  # noqa: E402

# Each dialog: the menu keys that open it and its window's title.
DIALOGS = {
    "Save Logfile": (("alt+f", "s"), "^Save Logfile$"),
    "Change Font": (("alt+t", "f"), "^Choose font$"),
    "Change Button Font": (("alt+t", "b"), "^Choose font$"),
}


def shown_windows(title):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True,
                          text=True).stdout.split()


def untitled_windows(pid):
    """The shown windows of a process that have no title (the file dialog's question)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                           text=True).stdout.split()
    return [w for w in found if subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                                                text=True).stdout.strip() == ""]


# A log saved before under the name the player types again.
EXISTING_NAME = "existing.html"
EXISTING_TEXT = "<html>the log saved before</html>\n"

# The file dialog asking whether to replace that log: a situation of the cases' tables
# beside the dialogs themselves.
REPLACE_QUESTION = "Save Logfile, asking to replace a file"


class DialogEnding:
    """What every case does and checks; the class that mixes it in starts the client and
    gives log() and config."""

    def log_in(self, name):
        self.type_line(name.lower())
        wait_for(lambda: shown_windows("^Morvane - Player %s$" % name), what="the player's title")
        self.char_file = os.path.join(self.config, "char_configs", name + ".cfg")
        self.assertFalse(os.path.exists(self.char_file), "a new character is saved only on the way out")

    def bring_about(self, situation, folder):
        """Opens a dialog, or the file dialog's question whether to replace a file in the
        folder it opens in; returns the check of the program's end there, which takes the
        wait for the program's exit status and what ended it."""
        if situation == REPLACE_QUESTION:
            client = self.open_replace_question(folder)
            return lambda wait_exit, what: self.check_ended_without_the_windows(client, wait_exit, what)
        title = self.open_dialog(situation)
        return lambda wait_exit, what: self.check_ended_in_order(title, wait_exit, what)

    def open_dialog(self, dialog):
        menu_keys, title = DIALOGS[dialog]
        keys(*menu_keys)
        wait_for(lambda: shown_windows(title), what="the %s dialog" % dialog)
        return title

    def open_replace_question(self, folder):
        """Save Logfile, the name of a file that exists in the folder it opens in, Return: the
        question whether to replace it. Returns the client's process id."""
        self.existing = os.path.join(folder, EXISTING_NAME)
        with open(self.existing, "w") as f:
            f.write(EXISTING_TEXT)
        title = self.open_dialog("Save Logfile")
        client = int(subprocess.run(["xdotool", "getwindowpid", shown_windows(title)[0]], capture_output=True,
                                    text=True, check=True).stdout)
        subprocess.run(["xdotool", "type", "--delay", "20", EXISTING_NAME], check=True)
        # The name field's completion may take the first Return. A Return while the question
        # is up would answer it (Replace is its default), so each is given time to bring it.
        for _ in range(3):
            keys("Return")
            deadline = time.monotonic() + 5
            while not untitled_windows(client) and time.monotonic() < deadline:
                time.sleep(0.05)
            if untitled_windows(client):
                break
            self.assertTrue(shown_windows("^Save Logfile$"), "the file dialog went without asking")
        self.assertTrue(untitled_windows(client), "no question whether to replace the file")
        return client

    def check_ended_in_order(self, title, wait_exit, what):
        """The dialog goes, the program ends with status 0, its character saved and its log
        ending with the exit line."""
        wait_for(lambda: not shown_windows(title), what="the dialog to go (%s)" % what)
        self.assertEqual(wait_exit(), 0, what)
        log = self.log()
        self.assertEqual(log.rstrip("\n").split("\n")[-1], EXIT_LINE, log[-2000:])
        self.assertNotIn("exit forced", log)
        # The file dialog's modal call runs the dialog's own: one dialog all the same.
        self.assertTrue("kelv_mw::shutdown - ending 1 dialog(s) first." in log, log[-2000:])
        self.assertTrue(os.path.exists(self.char_file), saved_files(os.path.dirname(self.char_file)))

    def check_ended_without_the_windows(self, client, wait_exit, what):
        """The program waits for the file dialog, which cannot end under its question, then
        ends with status 0 without taking its windows down: its character saved, its log
        ending with the exit line, the existing file as it was."""
        self.assertEqual(wait_exit(), 0, what)
        wait_for(lambda: not untitled_windows(client) and not shown_windows("^Save Logfile$"),
                 what="the windows to go (%s)" % what)
        log = self.log()
        at = log.rfind("kelv_mw::shutdown - ending 1 dialog(s) first.")
        self.assertNotEqual(at, -1, log[-2000:])
        ending = log[at:].rstrip("\n").split("\n")
        self.assertIn("kelv_mw::shutdown - a dialog did not end; ending without the windows.", ending, log[-2000:])
        self.assertEqual(ending[-2:], ["kelv_mw::shutdown - exit forced.", EXIT_LINE], log[-2000:])
        self.assertTrue(os.path.exists(self.char_file), saved_files(os.path.dirname(self.char_file)))
        with open(self.existing) as f:
            self.assertEqual(f.read(), EXISTING_TEXT)


class SignalWithDialogOpen(PracticeSession, DialogEnding):
    prefix = "dialog_signal_e2e"

    # Every dialog, and every signal that ends the program, at least once.
    CASES = [
        ("Save Logfile", signal.SIGINT, "Aldric"),
        ("Change Font", signal.SIGTERM, "Brenna"),
        ("Change Button Font", signal.SIGHUP, "Cedric"),
        (REPLACE_QUESTION, signal.SIGTERM, "Fenwick"),
    ]

    def test_a_signal_ends_the_dialog_then_the_program(self):
        for situation, sig, name in self.CASES:
            with self.subTest(situation=situation, signal=sig.name):
                try:
                    self.start_client()
                    self.log_in(name)
                    check_the_end = self.bring_about(situation, self.work)
                    os.kill(self.client.pid, sig)
                    check_the_end(lambda: self.client.wait(timeout=30), "%s, %s" % (situation, sig.name))
                finally:
                    # A client left hanging would hold the game's one connection.
                    if self.client.poll() is None:
                        self.client.kill()
                        self.client.wait()


class CtrlCThroughRunScript(run_script_e2e_test.ScriptCase, DialogEnding):
    """scripts/run.sh as the run-script test starts it; Ctrl+C in its terminal is SIGINT to
    the script's whole process group, where it reaches the client that the script has become;
    then the practice game ends by itself."""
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
        self.keep_leftovers_in_sight()
        for situation, name in (("Save Logfile", "Dorian"), ("Change Font", "Elspeth"),
                                (REPLACE_QUESTION, "Gwendolyn")):
            with self.subTest(situation=situation):
                try:
                    self.start_script()
                    self.log_in(name)
                    # The script starts the client in the repository's top folder.
                    check_the_end = self.bring_about(situation, self.tree.root)
                    os.killpg(self.script.pid, signal.SIGINT)
                    check_the_end(lambda: self.script.wait(timeout=60), "Ctrl+C, %s" % situation)
                    self.assertNotIn("Segmentation fault", self.output())
                    # Nothing the script started is left: no client, no practice game.
                    self.assert_nothing_left()
                finally:
                    self.stop_script()


if __name__ == "__main__":
    PracticeSession.tessel = run_script_e2e_test.TESSEL = sys.argv.pop(1)
    PracticeSession.source = run_script_e2e_test.SOURCE = sys.argv.pop(1)
    unittest.main()
