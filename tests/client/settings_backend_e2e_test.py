#!/usr/bin/env python3
"""Where the toolkit keeps its settings, as the client chooses when it starts, however a
player starts it. The toolkit keeps them through dconf, which needs a desktop session bus:
where none runs (no DBUS_SESSION_BUS_ADDRESS, no bus at $XDG_RUNTIME_DIR/bus) and the
player chose no backend (GSETTINGS_BACKEND), the client keeps them in memory for the run,
so that its file dialog, opened and cancelled, leaves the terminal free of dconf's
warnings, started directly as well as through scripts/run.sh. A bus, or a backend the
player chose, is left alone.

    settings_backend_e2e_test.py TESSEL_EXE SOURCE_DIR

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
from practice_session import PracticeSession, find_window, keys  # noqa: E402

IN_MEMORY = "OnInit(), no desktop session bus: the toolkit's settings are kept in memory."


def open_and_cancel_the_file_dialog(process):
    """File > Save Logfile in the client's main window, then Escape in its dialog."""
    window = find_window("^Morvane", process=process)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    keys("alt+f", "s")
    dialog = find_window("^Save Logfile$", process=process)
    shown = lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Save Logfile$"],
                                   capture_output=True).returncode == 0
    wait_for(shown, what="the file dialog")
    while shown():
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=False)
        keys("Escape")


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


class StartedDirectly(PracticeSession):
    prefix = "settings_backend_e2e"

    def session_bus(self):
        """A session bus of the test's own, at the place a desktop puts it: its runtime folder
        and its address."""
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address",
                                "--address=unix:path=" + os.path.join(runtime, "bus")],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(bus.stdout.close)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.terminate)
        address = bus.stdout.readline().strip()
        self.assertTrue(address.startswith("unix:path="), address)
        return runtime, address

    def test_the_settings_stay_in_memory_only_without_a_bus_or_a_chosen_backend(self):
        runtime, address = self.session_bus()
        without_bus = os.path.join(self.work, "runtime-without-bus")
        os.makedirs(without_bus, mode=0o700)
        cases = [
            # Nothing to keep the settings: the file dialog's changes stay in memory, and the
            # terminal stays free of dconf's complaints.
            ("no bus", {}, True),
            ("a runtime folder without a bus", {"XDG_RUNTIME_DIR": without_bus}, True),
            ("an empty backend", {"GSETTINGS_BACKEND": ""}, True),
            # A bus runs: the desktop's settings are the toolkit's.
            ("a bus in the runtime folder", {"XDG_RUNTIME_DIR": runtime}, False),
            ("a bus address", {"DBUS_SESSION_BUS_ADDRESS": address}, False),
            # The player's choice stays, bus or not.
            ("the player's backend", {"GSETTINGS_BACKEND": "keyfile"}, False),
        ]
        output = os.path.join(self.work, "client.out")
        for what, extra_env, in_memory in cases:
            with self.subTest(what):
                said = self.log().count(IN_MEMORY)
                try:
                    self.start_client(extra_env=extra_env, output=output)
                    if in_memory:
                        open_and_cancel_the_file_dialog(self.client)
                finally:
                    # Ended in any case: the next start needs the game's one connection.
                    self.client.send_signal(signal.SIGTERM)
                    status = self.client.wait(timeout=30)
                self.assertEqual(status, 0, read_text(output)[-2000:])
                if in_memory:
                    shown = read_text(output)
                    self.assertEqual(shown.count("dconf-WARNING"), 0, shown[-2000:])
                self.assertEqual(self.log().count(IN_MEMORY) > said, in_memory)


class ThroughRunScript(run_script_e2e_test.ScriptCase):
    work_prefix = "settings_backend_e2e."

    def test_without_a_bus_the_file_dialog_leaves_the_terminal_quiet(self):
        self.start_script()
        try:
            wait_for(lambda: PracticeSession.START_UP_DONE in self.log(), timeout=60,
                     what="the client's start-up: %s" % self.output())
            open_and_cancel_the_file_dialog(self.script)
        finally:
            os.killpg(self.script.pid, signal.SIGINT)
            status = self.script.wait(timeout=60)
        self.assertEqual(status, 0, self.output())
        self.assertIn(IN_MEMORY, self.log())
        self.assertNotIn("dconf", self.output())


if __name__ == "__main__":
    PracticeSession.tessel = run_script_e2e_test.TESSEL = sys.argv.pop(1)
    PracticeSession.source = run_script_e2e_test.SOURCE = sys.argv.pop(1)
    unittest.main()
