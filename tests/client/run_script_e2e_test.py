#!/usr/bin/env python3
"""The two scripts a player starts with, as the player meets them.

scripts/run.sh, from a copy of the scripts and the practice game whose build folder holds
the client already built (so the script neither installs nor builds), under the test's X
server with a fresh HOME: Ctrl+C in the terminal (SIGINT to the script's whole process
group) lets the client save the character and write its exit banner, and leaves no
practice game running, even one that takes its time to end; a game port already taken is
said in one line and the client is not started; the client is built again only when a
file the build reads changed, not for a log saved in the top folder or a nohup.out.

scripts/setup.sh with a package that is missing and a stand-in apt-get on PATH (a test
cannot install packages on the machine): two lines say what is installed, the package
manager's output goes to a log file, and all of it is shown when the installation fails.

    run_script_e2e_test.py TESSEL_EXE SOURCE_DIR

The test has the game port to itself (a network of its own, or the CTest lock "port3102").
"""

import ctypes
import errno
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from play_e2e_test import wait_for  # noqa: E402
from practice_session import PracticeSession, find_window  # noqa: E402

TESSEL = None
SOURCE = None
GAME_PORT = 3102


class ScriptTree:
    """A copy of the repository's scripts and test tools in a folder of its own. Its
    build folder holds the built client and the marks of a finished set-up and build,
    newer than every file of the copy, so run.sh goes straight to the start."""

    def __init__(self, work):
        self.root = os.path.join(work, "tree")
        shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(self.root, "scripts"))
        shutil.copytree(os.path.join(SOURCE, "tests", "tools"), os.path.join(self.root, "tests", "tools"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        self.build = os.path.join(self.root, "build")
        os.makedirs(self.build)

    def settle(self, host):
        """The build folder as a finished run.sh build of the client for this game host."""
        os.symlink(TESSEL, os.path.join(self.build, "tessel"))
        with open(os.path.join(self.build, "CMakeCache.txt"), "w") as f:
            f.write("TESSEL_GAME_HOST:STRING=%s\n" % host)
        self.settle_again()

    def settle_again(self):
        """The same, after a file of the copy changed."""
        now = time.time()
        for folder, _, files in os.walk(self.root):
            for name in files:
                os.utime(os.path.join(folder, name), (now - 3600, now - 3600), follow_symlinks=False)
        os.utime(os.path.join(self.build, "CMakeCache.txt"), (now - 1800, now - 1800))
        for mark in (".run-setup-done", ".run-build-done"):
            open(os.path.join(self.build, mark), "w").close()
            os.utime(os.path.join(self.build, mark), (now - 60, now - 60))


def built_game_host():
    with open(os.path.join(os.path.dirname(TESSEL), "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("TESSEL_GAME_HOST:"):
                return line.split("=", 1)[1].strip()
    return ""


def adopt_orphans(on):
    """Makes this process the one that orphans of its descendants are handed to (or no longer),
    so that a process the script leaves behind stays in sight here, running or ended, until
    this process reaps it, whoever else would have reaped it at once."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1 if on else 0, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def default_sigint():
    # As a terminal's shell starts a command. A test started in the background may have
    # inherited SIGINT ignored, which a script cannot undo and would pass on.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


class ScriptCase(unittest.TestCase):
    """A test that starts run.sh from a copy of the tree, with a HOME of its own; the script,
    if still running, and its folder go at the test's end."""
    work_prefix = "run_script_e2e."

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix=self.work_prefix)
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.config = os.path.join(self.home, ".Morvane")
        self.tree = ScriptTree(self.work)
        host = built_game_host()
        if host != "localhost":
            self.skipTest("the client is built for the game host %r, not this machine" % host)
        self.tree.settle(host)
        self.script = None

    def tearDown(self):
        self.stop_script()
        shutil.rmtree(self.work, ignore_errors=True)

    def stop_script(self):
        if self.script and self.script.poll() is None:
            try:
                os.killpg(self.script.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.script.wait()

    def env(self):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1",
               "GDK_SCALE": "1", "PYTHONDONTWRITEBYTECODE": "1"}
        for name in ("DISPLAY", "XAUTHORITY"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def start_script(self, extra_env=None):
        """run.sh in a process group of its own, as a terminal's shell starts it."""
        self.out = os.path.join(self.work, "run.out")
        env = self.env()
        env.update(extra_env or {})
        with open(self.out, "wb") as out:
            self.script = subprocess.Popen(["bash", os.path.join(self.tree.root, "scripts", "run.sh")],
                                           env=env, cwd=self.tree.root, stdout=out, stderr=subprocess.STDOUT,
                                           stdin=subprocess.DEVNULL, start_new_session=True,
                                           preexec_fn=default_sigint)

    def output(self):
        with open(self.out, "rb") as f:
            return f.read().decode("latin-1")

    # The client's log in this HOME, and a line typed into its window, as the practice
    # sessions read and type them.
    log = PracticeSession.log
    type_line = PracticeSession.type_line


class RunScript(ScriptCase):
    def keep_leftovers_in_sight(self):
        """From here to the test's end, a process that run.sh leaves behind (the practice game
        it did not wait for, say) is handed to this process and stays in the script's process
        group until the test's clean-up ends and reaps it."""
        adopt_orphans(True)

        def clean_up():
            try:
                os.killpg(self.script.pid, signal.SIGKILL)
            except (ProcessLookupError, AttributeError):
                pass
            while True:
                try:
                    os.waitpid(-1, 0)
                except ChildProcessError:
                    break
            adopt_orphans(False)
        self.addCleanup(clean_up)

    def practice_game_slow_to_end(self):
        """The copy's practice game as one that takes its time to end: asked to end (SIGTERM),
        it notes that in a file and ends only once the test has made the file the second name
        names. The two names are returned."""
        tools = os.path.join(self.tree.root, "tests", "tools")
        os.rename(os.path.join(tools, "practice_server.py"), os.path.join(tools, "practice_server_itself.py"))
        asked, release = os.path.join(self.work, "game-asked-to-end"), os.path.join(self.work, "game-may-end")
        itself = os.path.join(tools, "practice_server_itself.py")
        with open(os.path.join(tools, "practice_server.py"), "w") as f:
            f.write("import os, signal, subprocess, sys, time\n"
                    "game = subprocess.Popen([sys.executable, %r] + sys.argv[1:])\n"
                    "def end(*_):\n"
                    "    open(%r, 'w').close()\n"
                    "    while not os.path.exists(%r):\n"
                    "        time.sleep(0.02)\n"
                    "    game.terminate()\n"
                    "    os.waitpid(game.pid, 0)\n"
                    "    os._exit(0)\n"
                    "signal.signal(signal.SIGTERM, end)\n"
                    "sys.exit(os.waitstatus_to_exitcode(os.waitpid(game.pid, 0)[1]))\n" % (itself, asked, release))
        self.tree.settle_again()
        return asked, release

    def test_ctrl_c_saves_the_character_and_leaves_nothing_running(self):
        self.keep_leftovers_in_sight()
        game_asked_to_end, game_may_end = self.practice_game_slow_to_end()
        self.start_script()
        wait_for(lambda: PracticeSession.START_UP_DONE in self.log(), timeout=60,
                 what="the client's start-up: %s" % self.output())
        window = find_window("^Morvane$", process=self.script)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        self.type_line("aldric")
        wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^Morvane - Player Aldric$"],
                                        capture_output=True).returncode == 0, what="the player's title")
        char_file = os.path.join(self.config, "char_configs", "Aldric.cfg")
        self.assertFalse(os.path.exists(char_file), "a new character is saved only on the way out")

        # Ctrl+C: the terminal sends SIGINT to the script, the practice game and the client.
        group = self.script.pid
        os.killpg(group, signal.SIGINT)
        # Once the client has ended, the script asks the practice game to end and must wait
        # until it has: the game ends only after the test has seen it asked to, so a script
        # that did not wait would have ended first, leaving the game behind.
        wait_for(lambda: os.path.exists(game_asked_to_end), timeout=60, what="the practice game asked to end")
        open(game_may_end, "w").close()
        self.assertEqual(self.script.wait(timeout=60), 0, self.output())

        log = self.log()
        self.assertIn("--------------------------- PROGRAM EXIT --------------------------", log)
        self.assertTrue(os.path.exists(char_file), os.listdir(self.config))
        with open(char_file, "rb") as f:
            self.assertIn(b"Aldric", f.read())
        # The game was still there while the client saved and ended.
        self.assertNotIn("Connection closed by server", log)
        self.assertNotIn("Traceback", self.output())
        # Nothing of the script's process group is left, not even ended and unreaped: the
        # script waited for the practice game, so the game port is free for the next run.
        with self.assertRaises(ProcessLookupError, msg=self.group_members(group)):
            os.killpg(group, 0)
        port = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        port.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            port.bind(("127.0.0.1", GAME_PORT))
            port.listen(1)
        finally:
            port.close()

    @staticmethod
    def group_members(group):
        """The processes of a process group, each as its command name and state."""
        members = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % name) as f:
                    stat = f.read()
            except OSError:
                continue
            command, fields = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
            if int(fields[2]) == group:
                members.append("%s %s (%s)" % (name, command, fields[0]))
        return "left in the script's process group: %s" % ", ".join(members)

    def hold_the_game_port(self):
        """The game port, taken by the test until its end."""
        holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            holder.bind(("127.0.0.1", GAME_PORT))
        except OSError as e:
            holder.close()
            if e.errno == errno.EADDRINUSE:
                self.skipTest("the game port is taken on this machine already")
            raise
        holder.listen(1)
        self.addCleanup(holder.close)

    def test_a_taken_game_port_is_said_in_one_line_and_the_client_not_started(self):
        self.hold_the_game_port()
        self.start_script()
        self.assertEqual(self.script.wait(timeout=60), 1, self.output())
        lines = self.output().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("game port %d is already in use" % GAME_PORT, lines[0])
        self.assertIn("end that program and try again", lines[0])
        self.assertFalse(os.path.exists(self.config), "the client was started")


    def test_only_a_change_to_what_the_build_reads_builds_the_client_again(self):
        # A stand-in for cmake notes each build it is asked for; the game port is taken, so
        # the script ends once it has decided, without starting the client.
        self.hold_the_game_port()
        bin_dir = os.path.join(self.work, "bin")
        os.makedirs(bin_dir)
        builds = os.path.join(self.work, "builds")
        with open(os.path.join(bin_dir, "cmake"), "w") as f:
            f.write('#!/bin/sh\necho "$*" >> "%s"\necho "[100%%] Built target tessel"\n' % builds)
        os.chmod(os.path.join(bin_dir, "cmake"), 0o755)
        cases = [
            # What the client writes or a terminal leaves in the top folder, the tests.
            ("a log saved from the client", "Morvane log.html", False),
            ("nohup.out", "nohup.out", False),
            ("a file of the tests", "tests/tools/notes.txt", False),
            # What the build reads.
            ("a source file", "core/xml.cpp", True),
            ("a file of a library's folder", "client/frame/main_frame.h", True),
            ("the top CMakeLists.txt", "CMakeLists.txt", True),
            ("a script of the build", "scripts/include_roots.cmake", True),
        ]
        for what, name, builds_again in cases:
            with self.subTest(what):
                self.tree.settle_again()
                path = os.path.join(self.tree.root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "a") as f:
                    f.write("changed\n")
                if os.path.exists(builds):
                    os.unlink(builds)
                self.start_script({"PATH": bin_dir + ":/usr/bin:/bin"})
                self.assertEqual(self.script.wait(timeout=60), 1, self.output())
                said = "run: building tessel" in self.output()
                self.assertEqual(said, builds_again, self.output())
                self.assertEqual(os.path.exists(builds), builds_again, self.output())
                if builds_again:
                    with open(builds) as f:
                        self.assertIn("--build", f.read())


class SetupScript(unittest.TestCase):
    # A package name that no machine has installed.
    PACKAGE = "tessel-test-absent-package"

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="setup_script_e2e.")
        self.tree = ScriptTree(self.work)
        with open(os.path.join(self.tree.root, "scripts", "packages.txt"), "w") as f:
            f.write("# one package, missing\n%s\n" % self.PACKAGE)
        # Stand-ins for the package manager (and for sudo, where the test is not root):
        # apt-get notes its arguments and its question setting, then talks as much as an
        # installation of the project's packages on a fresh machine does; its "install"
        # ends with STANDIN_STATUS.
        self.bin = os.path.join(self.work, "bin")
        os.makedirs(self.bin)
        self.calls = os.path.join(self.work, "apt-get.calls")
        self.write_tool("apt-get", '#!/bin/sh\n'
                        'echo "$DEBIAN_FRONTEND $*" >> "%s"\n'
                        'i=0; while [ $i -lt 300 ]; do i=$((i+1)); echo "Unpacking part $i of the packages"; done\n'
                        '[ "$1" != install ] || exit "${STANDIN_STATUS:-0}"\n' % self.calls)
        self.write_tool("sudo", '#!/bin/sh\nexec "$@"\n')
        self.log = os.path.join(self.tree.build, "setup-packages.log")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def write_tool(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def setup_script(self, apt_status):
        env = {"PATH": self.bin + ":/usr/bin:/bin", "LANG": "C.UTF-8", "STANDIN_STATUS": str(apt_status)}
        return subprocess.run(["bash", os.path.join(self.tree.root, "scripts", "setup.sh")], env=env,
                              capture_output=True, text=True, timeout=60)

    def test_the_install_says_little_and_keeps_its_output(self):
        for apt_status in (0, 100):
            with self.subTest(apt_status=apt_status):
                if os.path.exists(self.calls):
                    os.unlink(self.calls)
                done = self.setup_script(apt_status)
                shown = done.stdout + done.stderr
                # Every call of the package manager asks no questions, and the missing
                # package is the one installed.
                with open(self.calls) as f:
                    calls = f.read().splitlines()
                self.assertTrue(calls and all(c.startswith("noninteractive ") for c in calls), calls)
                self.assertIn(self.PACKAGE, calls[-1])
                with open(self.log) as f:
                    kept = f.read()
                self.assertIn("Unpacking part 300 of the packages", kept)
                if apt_status == 0:
                    self.assertEqual(done.returncode, 0, shown)
                    lines = done.stdout.splitlines()
                    self.assertLessEqual(len(lines), 2, lines)
                    self.assertEqual(done.stderr, "")
                    self.assertIn(self.PACKAGE, lines[0])
                    self.assertIn("a few minutes", lines[0])
                    self.assertIn(self.log, lines[-1])
                else:
                    self.assertNotEqual(done.returncode, 0, shown)
                    self.assertIn("Unpacking part 1 of the packages", done.stderr)
                    self.assertIn("Unpacking part 300 of the packages", done.stderr)
                    self.assertIn(self.log, done.stderr.splitlines()[-1])


if __name__ == "__main__":
    TESSEL = sys.argv.pop(1)
    SOURCE = sys.argv.pop(1)
    unittest.main()
