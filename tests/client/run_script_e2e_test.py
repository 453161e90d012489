#!/usr/bin/env python3
"""The two scripts a player starts with, as the player meets them.

scripts/run.sh, from a copy of the scripts and the practice game whose build folder holds
the client already built (a stand-in build tool on PATH finds nothing to build, and the
build's cache is the client's own), under the test's X server with a fresh HOME and a
temporary folder of its own. The script becomes the client: however it is ended with the
client up (Ctrl+C in its terminal, SIGINT, SIGTERM or SIGHUP sent to the script alone, twice,
or its terminal closed: an interactive shell in a pseudo-terminal, then the terminal gone),
the client saves the character and writes its exit banner while the practice game is still
there; killed, the client goes at once. Either way the script's status is the client's, and
within moments nothing it started runs (the practice game ends by itself once the run's
process is gone, also where the kernel refuses process descriptors), the game port is free
and nothing is left in its temporary folder. The practice game does not run on the python3
first on PATH (a version manager's, slow to start). Started with SIGHUP ignored (nohup), a
hangup leaves it all running. A game port already taken is said in one line and the client
is not started; while a run is up, a second start says so at once without building, and of
two started together one runs; with the run's practice game gone and its client up, a start
names the client at once, refuses, and leaves it running. Without a display the client's
toolkit says why and nothing is left, after the practice game for this machine's game host
and without it for another.

scripts/run.sh on a small tree of its own with the real cmake and build tool, whose build
checks its includes as the client's does: the program started is the one built from the
tree as it is (a source removed since the last build is gone from it), a run with nothing to
build says nothing of building, with Ninja or with a folder configured with Make; a start
after a first one ended where its configuration had written the cache and not the build
tool's file (or after a configuration with Make ended there) configures again and runs; the
scripts start however a shell is given them (inside scripts/, from elsewhere, through links
in other folders, to the file or to scripts/, named as the tree's own paths or not, which
stay as they were, or with sh); ended during the build (each signal, then another one that
it ignores, its terminal closed, or killed), it ends the build, the compilers and the
practice game, and then itself. A start right after a run was killed with
its whole process group, its compilers still at work, waits for them and runs; one beside a
run still configuring waits, then refuses once that run's practice game is up.

The practice game given --end-with a running process that is not its parent says so in one
line and ends with status 1; given one that has ended, it ends at once.

scripts/setup.sh with a package that is missing and a stand-in apt-get on PATH (a test
cannot install packages on the machine): two lines say what is installed, the package
manager's output goes to a log file, and all of it is shown when the installation fails.

    run_script_e2e_test.py TESSEL_EXE SOURCE_DIR

The test has the game port to itself (a network of its own, or the CTest lock "port3102").
"""

import ctypes
import errno
import os
import pty
import re
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from play_e2e_test import wait_for  # noqa: E402
from practice_session import PracticeSession, find_window  # noqa: E402

TESSEL = None
SOURCE = None
GAME_PORT = 3102
EXIT_LINE = "--------------------------- PROGRAM EXIT --------------------------"


def write_file(path, text, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    if mode is not None:
        os.chmod(path, mode)


class ScriptTree:
    """A copy of the repository's scripts and test tools in a folder of its own, with
    stand-ins in a folder of tools, first on PATH: a build tool that notes each call in a file
    (in the work folder) and finds nothing to do, and a version manager's python3 (as a pyenv
    shim is) that notes each start, then runs Python."""

    def __init__(self, work):
        self.root = os.path.join(work, "tree")
        shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(self.root, "scripts"))
        shutil.copytree(os.path.join(SOURCE, "tests", "tools"), os.path.join(self.root, "tests", "tools"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        self.build = os.path.join(self.root, "build")
        os.makedirs(self.build)
        self.bin = os.path.join(work, "bin")
        self.build_calls = os.path.join(work, "build-calls")
        write_file(os.path.join(self.bin, "ninja"),
                   '#!/bin/sh\necho "$*" >> %s\necho "ninja: no work to do."\n' % self.build_calls, 0o755)
        self.python_calls = os.path.join(work, "python3-calls")
        write_file(os.path.join(self.bin, "python3"),
                   '#!/bin/sh\necho "$*" >> %s\nexec /usr/bin/python3 "$@"\n' % self.python_calls, 0o755)

    def settle(self, host):
        """The build folder as a finished run.sh build of the client for this game host."""
        os.symlink(TESSEL, os.path.join(self.build, "tessel"))
        self.configure_for(host)
        settle_set_up(self.root)

    def configure_for(self, host):
        """The build's cache: the client's own, as the script reads it, with this game host and
        the stand-in build tool, beside the build tool's file (which the stand-in does not read)."""
        cache = client_build_cache()
        for key, value in (("TESSEL_GAME_HOST", host), ("CMAKE_GENERATOR", "Ninja"),
                           ("CMAKE_MAKE_PROGRAM", os.path.join(self.bin, "ninja"))):
            cache, found = re.subn(r"^(%s:[A-Z]+=).*$" % key, lambda entry: entry.group(1) + value, cache,
                                   flags=re.M)
            assert found == 1, "%s in the client's build cache: %d entries" % (key, found)
        write_file(os.path.join(self.build, "CMakeCache.txt"), cache)
        write_file(os.path.join(self.build, "build.ninja"), "")

    def calls(self, record):
        try:
            with open(record) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def builds(self):
        """How many times the build tool was started."""
        return len(self.calls(self.build_calls))

    def python_starts(self):
        """What the python3 first on PATH was started with, each time."""
        return self.calls(self.python_calls)


def settle_set_up(root):
    """The mark of a finished package check, newer than the package list."""
    now = time.time()
    os.utime(os.path.join(root, "scripts", "packages.txt"), (now - 3600, now - 3600))
    write_file(os.path.join(root, "build", ".run-setup-done"), "")


def client_build_cache():
    """The cache of the build folder that holds the client under test."""
    with open(os.path.join(os.path.dirname(TESSEL), "CMakeCache.txt")) as f:
        return f.read()


def built_game_host():
    found = re.search(r"^TESSEL_GAME_HOST:[A-Z]+=(.*)$", client_build_cache(), re.M)
    return found.group(1).strip() if found else ""


def adopt_orphans(on):
    """Makes this process the one that orphans of its descendants are handed to (or no longer),
    so that a process the script leaves behind stays in sight here, running or ended, until
    this process reaps it, whoever else would have reaped it at once."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1 if on else 0, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def refuse_pidfd_open(error):
    """From here on, pidfd_open fails with the error given, in this process and in every
    process it starts: as under a kernel without it (ENOSYS) or a container's filter (EPERM).
    A seccomp filter: the system call's number, the same on every architecture, is refused."""
    class Step(ctypes.Structure):
        _fields_ = [("code", ctypes.c_uint16), ("jt", ctypes.c_uint8), ("jf", ctypes.c_uint8), ("k", ctypes.c_uint32)]

    class Program(ctypes.Structure):
        _fields_ = [("len", ctypes.c_uint16), ("filter", ctypes.POINTER(Step))]
    BPF_LD_W_ABS, BPF_JEQ_K, BPF_RET_K = 0x20, 0x15, 0x06
    SECCOMP_RET_ERRNO, SECCOMP_RET_ALLOW = 0x00050000, 0x7FFF0000
    NR_PIDFD_OPEN = 434
    steps = (Step * 4)(Step(BPF_LD_W_ABS, 0, 0, 0),  # the system call's number
                       Step(BPF_JEQ_K, 0, 1, NR_PIDFD_OPEN),
                       Step(BPF_RET_K, 0, 0, SECCOMP_RET_ERRNO | error),
                       Step(BPF_RET_K, 0, 0, SECCOMP_RET_ALLOW))
    program = Program(len(steps), steps)
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_NO_NEW_PRIVS, PR_SET_SECCOMP, SECCOMP_MODE_FILTER = 38, 22, 2
    if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 or \
            libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.byref(program), 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_SECCOMP)")


def processes():
    """Every process of the machine, each as (pid, parent's pid, command, state)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        command, fields = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
        found.append((int(name), int(fields[1]), command, fields[0]))
    return found


def children_of_this_process():
    """The processes whose parent is this one, each as (pid, "PID COMMAND (STATE)")."""
    return [(pid, "%d %s (%s)" % (pid, command, state))
            for pid, parent, command, state in processes() if parent == os.getpid()]


def commands_below(pid):
    """The commands of the processes below the one given, at any depth."""
    every = processes()
    below, parents = [], {pid}
    while parents:
        children = [(child, command) for child, parent, command, _ in every if parent in parents]
        below += [command for _, command in children]
        parents = {child for child, _ in children}
    return below


def end_children():
    """Ends and reaps every process handed to this one, and those that their ending hands on;
    returns what was there at first, each as "PID COMMAND (STATE)"."""
    found = left = children_of_this_process()
    while left:
        for pid, _ in left:
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        left = children_of_this_process()
    return [what for _, what in found]


def left_running(timeout=10):
    """Waits up to the timeout for every process handed to this one to end by itself, and
    reaps those that have; returns those still running then, each as "PID COMMAND (STATE)"."""
    deadline = time.monotonic() + timeout
    while True:
        running = []
        for pid, what in children_of_this_process():
            if what.endswith("(Z)"):
                try:
                    os.waitpid(pid, 0)
                except ChildProcessError:
                    pass
            else:
                running.append(what)
        if not running or time.monotonic() > deadline:
            return running
        time.sleep(0.05)


def game_port_free():
    """Whether the game port can be taken (and given back at once)."""
    port = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    port.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        port.bind(("127.0.0.1", GAME_PORT))
        port.listen(1)
        return True
    except OSError:
        return False
    finally:
        port.close()


def default_signals():
    # As a terminal's shell starts a command. A test started in the background may have
    # inherited SIGINT ignored, which a script cannot undo and would pass on.
    for sig in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
        signal.signal(sig, signal.SIG_DFL)


def run_sh(root):
    return ["bash", os.path.join(root, "scripts", "run.sh")]


class StartedScript(subprocess.Popen):
    """run.sh of the tree at ROOT (or the command given), started as a terminal's shell starts
    a command: in a process group of its own, from the tree's top folder unless another is
    given; what it says goes to the file OUT."""

    def __init__(self, root, env, out, args=(), preexec_fn=default_signals, cwd=None, command=None):
        self.out = out
        with open(out, "wb") as f:
            super().__init__((command or run_sh(root)) + list(args), env=env, cwd=cwd or root,
                             stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.STDOUT, start_new_session=True,
                             preexec_fn=preexec_fn)

    def output(self):
        with open(self.out, "rb") as f:
            return f.read().decode("latin-1")

    def end(self):
        """Ends it and its process group, should it still run."""
        if self.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.wait()


def run_to_its_end(root, env, command=None, cwd=None, timeout=300):
    """run.sh of the tree at ROOT (or the command given), run to its end from the tree's top
    folder unless another is given; what it said is in the result."""
    return subprocess.run(command or run_sh(root), env=env, cwd=cwd or root, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=timeout)


def saved_files(folder):
    """What a folder holds, for a failure's message; a folder that is not there says so."""
    try:
        return sorted(os.listdir(folder))
    except FileNotFoundError:
        return "no folder %s" % folder


class ScriptCase(unittest.TestCase):
    """A test that starts run.sh from a copy of the tree, with a HOME and a temporary folder
    of its own; the script, if still running, and its folder go at the test's end."""
    work_prefix = "run_script_e2e."

    def setUp(self):
        self.work = os.path.realpath(tempfile.mkdtemp(prefix=self.work_prefix))
        self.tree = ScriptTree(self.work)
        host = built_game_host()
        if host != "localhost":
            self.skipTest("the client is built for the game host %r, not this machine" % host)
        self.tree.settle(host)
        self.script = None
        self.fresh_home("home")

    def fresh_home(self, name):
        """A HOME and a temporary folder not used before."""
        self.home = os.path.join(self.work, name)
        self.config = os.path.join(self.home, ".Morvane")
        self.tmp = os.path.join(self.work, name + "-tmp")
        os.makedirs(self.home)
        os.makedirs(self.tmp)

    def tearDown(self):
        self.stop_script()
        shutil.rmtree(self.work, ignore_errors=True)

    def stop_script(self):
        if self.script:
            self.script.end()

    def env(self):
        env = {"PATH": self.tree.bin + ":/usr/bin:/bin", "HOME": self.home, "TMPDIR": self.tmp, "LANG": "C.UTF-8",
               "NO_AT_BRIDGE": "1", "GDK_SCALE": "1", "PYTHONDONTWRITEBYTECODE": "1"}
        for name in ("DISPLAY", "XAUTHORITY"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def start_script(self, extra_env=None, preexec_fn=default_signals, args=()):
        """run.sh in a process group of its own, as a terminal's shell starts it."""
        env = self.env()
        env.update(extra_env or {})
        self.script = StartedScript(self.tree.root, env, os.path.join(self.work, "run.out"), args, preexec_fn)

    def start_another(self, name):
        """A further start of run.sh, beside the one of the test; what it says goes to NAME.out."""
        return StartedScript(self.tree.root, self.env(), os.path.join(self.work, name + ".out"))

    def output(self):
        return self.script.output()

    def keep_leftovers_in_sight(self):
        """From here to the test's end, a process that run.sh leaves behind (the client or the
        practice game it did not wait for, say) is handed to this process and stays in sight
        until the test's clean-up ends and reaps it."""
        adopt_orphans(True)

        def clean_up():
            self.end_leftovers()
            adopt_orphans(False)
        self.addCleanup(clean_up)

    def end_leftovers(self):
        """Ends the script and whatever it left behind."""
        self.stop_script()
        end_children()

    def assert_nothing_left(self):
        """Within moments of the script's end, nothing it started runs (what has ended by
        itself is reaped here), the game port is free and its temporary folder is empty."""
        self.assertEqual(left_running(), [], "left running by the run")
        self.assertTrue(game_port_free(), "the game port is still taken")
        self.assertEqual(saved_files(self.tmp), [], "left in the script's temporary folder")

    # The client's log in this HOME, and a line typed into its window, as the practice
    # sessions read and type them.
    log = PracticeSession.log
    type_line = PracticeSession.type_line


class Terminal:
    """An interactive shell in a pseudo-terminal of its own, as a terminal window runs one;
    what it shows is read as it comes (a thread of its own), so that nothing writing to it is
    held up."""

    def __init__(self, env, cwd):
        self.shown = b""
        self.shell, self.master = pty.fork()
        if self.shell == 0:
            try:
                default_signals()
                os.chdir(cwd)
                os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
            finally:
                os._exit(127)
        self.open = True
        self.reader = threading.Thread(target=self.keep_reading, daemon=True)
        self.reader.start()

    def keep_reading(self):
        while self.open:
            if select.select([self.master], [], [], 0.05)[0]:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    break
                if not data:
                    break
                self.shown += data

    def read(self):
        return self.shown.decode("latin-1")

    def type(self, line):
        os.write(self.master, line.encode() + b"\n")

    def close(self):
        """The terminal goes, as when its window is closed: the shell and its commands are hung up."""
        if self.open:
            self.open = False
            self.reader.join()
            os.close(self.master)

    def end(self):
        self.close()
        try:
            os.kill(self.shell, signal.SIGKILL)
            os.waitpid(self.shell, 0)
        except (ProcessLookupError, ChildProcessError):
            pass

    def start_run_script(self, status_file):
        """run.sh typed in, from the shell's folder. The line that starts it notes the script's
        exit status (and its own process id) in the file; it takes the terminal's hangup itself
        only to be there when the script ends."""
        self.status_file = status_file
        self.type("sh -c 'trap : HUP; bash scripts/run.sh; s=$?; echo \"$$ $s\" > %s'" % status_file)

    def run_script_status(self, timeout=60):
        """The script's status, once the line that started it has noted it and ended, and the
        terminal's shell has ended (the terminal is closed by then)."""
        def noted():
            try:
                with open(self.status_file) as f:
                    text = f.read()
            except FileNotFoundError:
                return None
            return text if text.endswith("\n") else None
        noter, status = (int(field) for field in wait_for(noted, timeout=timeout, what="the script to end").split())
        os.waitpid(self.shell, 0)
        # The line's shell, handed to this process when the terminal's shell ended.
        wait_for(lambda: not os.path.exists("/proc/%d" % noter) or
                 os.waitpid(noter, os.WNOHANG)[0] == noter, what="the line that started the script to end")
        os.remove(self.status_file)
        return status


class RunScript(ScriptCase):
    def log_in(self, name, process=None):
        wait_for(lambda: PracticeSession.START_UP_DONE in self.log(), timeout=60, what="the client's start-up")
        window = find_window("^Morvane$", process=process)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        self.type_line(name.lower())
        wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^Morvane - Player %s$" % name],
                                        capture_output=True).returncode == 0, what="the player's title")
        char_file = os.path.join(self.config, "char_configs", name + ".cfg")
        self.assertFalse(os.path.exists(char_file), "a new character is saved only on the way out")
        return char_file

    # Each way of ending the run with the client up: how the script is started (from a
    # terminal, or as a terminal's shell starts a command, in a process group of its own) and
    # what ends it. Where the script alone gets a signal, it gets it again at once; a closed
    # terminal hangs it up twice itself (the terminal and the shell). Killed, the client saves
    # nothing. Where the kernel refuses process descriptors (pidfd_open fails with the error
    # given, for the whole run), the practice game still serves and ends with the run.
    WAYS = [
        ("Ctrl+C in its terminal", "Aldric", "group", signal.SIGINT, None),
        ("SIGINT to the script alone", "Brenna", "script", signal.SIGINT, None),
        ("SIGTERM to the script alone", "Cedric", "script", signal.SIGTERM, None),
        ("SIGHUP to the script alone", "Dorian", "script", signal.SIGHUP, None),
        ("its terminal closed", "Elspeth", "terminal", None, None),
        ("SIGKILL to the script", "Gareth", "script", signal.SIGKILL, None),
        ("SIGTERM to the script, process descriptors refused (ENOSYS)", "Jessamy", "script", signal.SIGTERM,
         errno.ENOSYS),
        ("SIGKILL to the script, process descriptors refused (EPERM)", "Kestrel", "script", signal.SIGKILL,
         errno.EPERM),
    ]

    def test_every_way_of_ending_the_run_ends_the_client_then_the_game(self):
        self.keep_leftovers_in_sight()
        for what, name, sent_to, sig, refused in self.WAYS:
            with self.subTest(what):
                try:
                    self.end_the_run(name, sent_to, sig, refused)
                finally:
                    # A way that fails leaves nothing to the next.
                    if getattr(self, "terminal", None):
                        self.terminal.end()
                    self.end_leftovers()

    def end_the_run(self, name, sent_to, sig, refused):
        """Starts the script, logs in as the character and ends the run the way given; checks
        that it ends in order and leaves nothing behind."""
        self.fresh_home(name.lower())
        if sent_to == "terminal":
            self.terminal = Terminal(self.env(), self.tree.root)
            self.terminal.start_run_script(os.path.join(self.work, "status"))
            shown = self.terminal.read
            char_file = self.log_in(name)
            self.terminal.close()
            status = self.terminal.run_script_status()
        else:
            def refusing():
                default_signals()
                refuse_pidfd_open(refused)
            self.start_script(preexec_fn=refusing if refused else default_signals)
            shown = self.output
            char_file = self.log_in(name, process=self.script)
            send = (lambda: os.killpg(self.script.pid, sig)) if sent_to == "group" else \
                (lambda: os.kill(self.script.pid, sig))
            send()
            if sig != signal.SIGKILL:
                time.sleep(0.1)
                send()
            status = self.script.wait(timeout=60)
        self.assert_nothing_left()
        self.assertNotIn("Traceback", shown())
        # A version manager's python3 first on PATH (a pyenv shim) takes most of a second to
        # start; the client waits for the practice game.
        self.assertEqual(self.tree.python_starts(), [], "the practice game was started with the python3 on PATH")
        log = self.log()
        if sig == signal.SIGKILL:
            self.assertEqual(status, -signal.SIGKILL, shown())
            self.assertFalse(os.path.exists(char_file))
            return
        self.assertEqual(status, 0, shown())
        self.assertEqual(log.rstrip("\n").split("\n")[-1], EXIT_LINE, log[-2000:])
        self.assertTrue(os.path.exists(char_file), saved_files(os.path.dirname(char_file)))
        with open(char_file, "rb") as f:
            self.assertIn(name.encode(), f.read())
        # The game was still there while the client saved and ended.
        self.assertNotIn("Connection closed by server", log)

    def test_started_with_hangups_ignored_a_hangup_leaves_it_running(self):
        # As nohup starts it: SIGHUP ignored from the start, for the script and the client.
        self.keep_leftovers_in_sight()

        def hangups_ignored():
            default_signals()
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        self.start_script(preexec_fn=hangups_ignored)
        char_file = self.log_in("Fenwick", process=self.script)
        os.killpg(self.script.pid, signal.SIGHUP)
        time.sleep(1)
        self.assertIsNone(self.script.poll(), self.output())
        self.assertNotIn("ended by a signal", self.log())
        self.type_line("look")
        os.kill(self.script.pid, signal.SIGTERM)
        self.assertEqual(self.script.wait(timeout=60), 0, self.output())
        self.assertEqual(self.log().rstrip("\n").split("\n")[-1], EXIT_LINE)
        self.assertTrue(os.path.exists(char_file), saved_files(os.path.dirname(char_file)))
        self.assert_nothing_left()

    def assert_refused(self, script, may_wait=False):
        """A start that said the game port is taken, in one line, and ended with status 1. One
        that MAY_WAIT, having found the build folder in use before the other run's practice game
        was up, may first have said that it waits."""
        self.assertEqual(script.wait(timeout=10), 1, script.output())
        lines = script.output().splitlines()
        if may_wait and len(lines) == 2 and lines[0].startswith("run: %s is in use by " % self.tree.build):
            lines = lines[1:]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("game port %d is already in use" % GAME_PORT, lines[0])
        self.assertIn("end that program and try again", lines[0])

    def test_a_second_start_while_a_run_is_up_refuses_before_it_builds(self):
        self.keep_leftovers_in_sight()
        program = os.lstat(os.path.join(self.tree.build, "tessel"))
        self.start_script(args=["-l", "4.2"])
        self.log_in("Hesper", process=self.script)
        first = self.script
        self.assertEqual(self.tree.builds(), 1)
        # The script's process is the client now, with the script's arguments; the practice
        # game's messages are in the build folder.
        with open("/proc/%d/cmdline" % first.pid, "rb") as f:
            self.assertEqual(f.read().split(b"\0")[:-1],
                             [os.path.join(self.tree.build, "tessel").encode(), b"-l", b"4.2"])
        with open(os.path.join(self.tree.build, "practice-game.log")) as f:
            self.assertIn("connection from 127.0.0.1", f.read())
        # The practice game's certificates, made by the first start and kept while valid.
        authority = os.stat(os.path.join(self.tree.build, "practice-certs", "ca.pem"))

        # A second start, with the first one's client up.
        second = self.start_another("second")
        self.assert_refused(second)
        self.assertEqual(self.tree.builds(), 1, "the second start built")
        after = os.lstat(os.path.join(self.tree.build, "tessel"))
        self.assertEqual((after.st_ino, after.st_mtime_ns), (program.st_ino, program.st_mtime_ns))
        self.assertIsNone(first.poll(), "the second start ended the first")

        # The first run's practice game gone (ended by hand) with its client up: a further
        # start names the client and refuses at once, before it builds, and the client runs on.
        game = [pid for pid, parent, command, state in processes()
                if parent == first.pid and command == "python3" and state != "Z"]
        self.assertEqual(len(game), 1, commands_below(first.pid))
        os.kill(game[0], signal.SIGTERM)
        wait_for(game_port_free, what="the practice game to end")
        third = self.start_another("third")
        self.assertEqual(third.wait(timeout=10), 1, third.output())
        self.assertEqual(third.output().splitlines(), [
            "run: tessel of this tree (%s/tessel) is already running, as process %d, without its practice game; end "
            "it first, then start again" % (self.tree.build, first.pid)])
        self.assertEqual(self.tree.builds(), 1, "the third start built")
        self.assertIsNone(first.poll(), "the third start ended the first")

        # The first run ended, two starts at the same moment: one runs, the other refuses
        # before it builds. The one that runs found the port free, right after the first run.
        os.kill(first.pid, signal.SIGTERM)
        self.assertEqual(first.wait(timeout=60), 0)
        self.fresh_home("together")
        starts = [self.start_another("together-%d" % n) for n in range(2)]
        try:
            refused = wait_for(lambda: [p for p in starts if p.poll() is not None], timeout=30,
                               what="one of the two starts to refuse")
            self.assertEqual(len(refused), 1, [p.output() for p in starts])
            self.assert_refused(refused[0], may_wait=True)
            running = [p for p in starts if p is not refused[0]][0]
            self.log_in("Ingrid", process=running)
            self.assertEqual(self.tree.builds(), 2, "both starts built")
            kept = os.stat(os.path.join(self.tree.build, "practice-certs", "ca.pem"))
            self.assertEqual((kept.st_ino, kept.st_mtime_ns), (authority.st_ino, authority.st_mtime_ns))
            os.kill(running.pid, signal.SIGTERM)
            self.assertEqual(running.wait(timeout=60), 0)
        finally:
            for p in starts:
                p.end()
        self.assert_nothing_left()

    def test_the_client_started_without_a_display_says_why_and_leaves_nothing(self):
        # The game host comes from the build's cache: for this machine the practice game runs
        # first, for another host there is none.
        self.keep_leftovers_in_sight()
        for host, practice_game in (("localhost", True), ("game.invalid", False)):
            with self.subTest(host):
                self.tree.configure_for(host)
                self.start_script(extra_env={"DISPLAY": ""})
                self.assertNotEqual(self.script.wait(timeout=60), 0, self.output())
                self.assertIn("Unable to initialize GTK+", self.output())
                self.assertEqual("run: practice server listening on" in self.output(), practice_game, self.output())
                self.assert_nothing_left()

    def hold_the_game_port(self):
        """The game port, taken by the test until its end. The test has the port to itself: one
        taken already is a process of the test's own left running."""
        holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(holder.close)
        # Taken as a server takes it, past the closed connections of an earlier test's game
        # that wait out their time (a game ended with its client connected leaves one).
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            holder.bind(("127.0.0.1", GAME_PORT))
        except OSError as e:
            if e.errno == errno.EADDRINUSE:
                holders = subprocess.run(["ss", "-ltnpH", "sport = :%d" % GAME_PORT], capture_output=True, text=True)
                self.fail("the game port is taken already: %s" % holders.stdout)
            raise
        holder.listen(1)

    def test_a_taken_game_port_is_said_in_one_line_and_the_client_not_started(self):
        self.keep_leftovers_in_sight()
        self.hold_the_game_port()
        self.start_script()
        self.assert_refused(self.script)
        self.assertFalse(os.path.exists(self.config), "the client was started")
        self.assertEqual(left_running(), [], "left running by the run")
        self.assertEqual(saved_files(self.tmp), [])


class BuildsTheTreeAsItIs(unittest.TestCase):
    """run.sh on a small tree of its own, built with the real cmake and build tool: its program
    (the target tessel) is made of every source of its folder, each of which adds its name to
    what the program prints, and its build checks the includes first, as the client's does
    (scripts/check_includes.cmake). Its game host is not this machine (no practice game) unless
    a test says otherwise."""

    def setUp(self):
        self.work = os.path.realpath(tempfile.mkdtemp(prefix="run_script_build_e2e."))
        self.tmp = os.path.join(self.work, "tmp")
        os.makedirs(self.tmp)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def make_tree(self, name, host="game.invalid"):
        self.root = os.path.join(self.work, name)
        shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(self.root, "scripts"))
        if host == "localhost":
            shutil.copytree(os.path.join(SOURCE, "tests", "tools"), os.path.join(self.root, "tests", "tools"),
                            ignore=shutil.ignore_patterns("__pycache__"))
        settle_set_up(self.root)
        write_file(os.path.join(self.root, "CMakeLists.txt"),
                   "cmake_minimum_required(VERSION 3.20)\n"
                   "project(small_tree CXX)\n"
                   "set(TESSEL_GAME_HOST \"%s\" CACHE STRING \"\")\n"
                   "include(${CMAKE_SOURCE_DIR}/scripts/check_includes.cmake)\n"
                   "include_check_step(${CMAKE_SOURCE_DIR})\n"
                   "file(GLOB parts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/core/*.cpp)\n"
                   "add_executable(tessel main.cpp ${parts})\n"
                   "add_dependencies(tessel tessel_include_check)\n"
                   "target_include_directories(tessel PRIVATE ${CMAKE_SOURCE_DIR})\n" % host)
        write_file(os.path.join(self.root, "main.cpp"),
                   "#include <cstdio>\n#include \"core/parts.h\"\n"
                   "std::string& parts() { static std::string names; return names; }\n"
                   "int main() { std::printf(\"parts:%s\\n\", parts().c_str()); }\n")
        write_file(os.path.join(self.root, "core", "parts.h"), "#pragma once\n#include <string>\nstd::string& parts();\n")
        for part in ("alpha", "beta", "gamma"):
            self.write_part(part)

    def write_part(self, name, text=None):
        write_file(os.path.join(self.root, "core", name + ".cpp"),
                   "#include \"core/parts.h\"\nstatic int added = (parts() += \" %s\", 0);\n" % (text or name))

    def env(self):
        return {"PATH": "/usr/bin:/bin", "HOME": self.work, "TMPDIR": self.tmp, "LANG": "C.UTF-8"}

    def run_script(self, command=None, cwd=None):
        """run.sh (or the command given), run to its end; the lines it said."""
        done = run_to_its_end(self.root, self.env(), command, cwd)
        shown = done.stdout + done.stderr
        self.assertEqual(done.returncode, 0, shown)
        self.assertEqual(os.listdir(self.tmp), [], shown)
        return done.stdout.splitlines()

    def slow_tree(self, name, host="game.invalid", seconds=60):
        """A small tree one step of whose build takes a minute (or the seconds given), and notes
        in the file returned when it has started; told to end, it notes that in the file's name
        with ".ending", takes a moment, and notes in the file's name with ".ended" that it has
        ended. It is the build tool's own child (exec), which the tool waits for when it is told
        to end. What the script leaves behind is handed to this process."""
        self.make_tree(name, host)
        started = os.path.join(self.work, "slow-step-started")
        write_file(os.path.join(self.root, "slow.sh"),
                   "trap 'exec >/dev/null 2>&1; touch \"$1.ending\"; kill $!; sleep 1; touch \"$1.ended\"; exit 1'"
                   " INT TERM HUP\n"
                   "touch \"$1\"\n"
                   "sleep %d &\n"
                   "wait\n"
                   "touch \"$2\"\n" % seconds)
        with open(os.path.join(self.root, "CMakeLists.txt"), "a") as f:
            f.write("add_custom_command(OUTPUT slow.cpp COMMAND exec sh ${CMAKE_SOURCE_DIR}/slow.sh %s slow.cpp)\n"
                    "target_sources(tessel PRIVATE slow.cpp)\n" % started)
        adopt_orphans(True)
        self.addCleanup(adopt_orphans, False)
        return started

    def start_script(self, preexec_fn=default_signals, name="run", env=None):
        """run.sh in a process group of its own, as a terminal's shell starts it; what it says
        goes to NAME.out."""
        return StartedScript(self.root, env or self.env(), os.path.join(self.work, name + ".out"),
                             preexec_fn=preexec_fn)

    def held_configuration(self, build_file_left=True):
        """The environment of a start whose configuration is held once it has written the build
        folder's cache (a stand-in cmake first on PATH runs the real one, then notes in the mark
        returned that it is done and waits until the gate returned, a pipe, is opened and closed);
        unless BUILD_FILE_LEFT, the configuration is held where it has not written the build
        tool's file yet, as when it is ended there."""
        bin_folder = os.path.join(self.work, "held-bin")
        mark, gate = os.path.join(self.work, "configured"), os.path.join(self.work, "configuration-gate")
        for made in (mark, gate):
            if os.path.exists(made):
                os.remove(made)
        os.mkfifo(gate)
        removed = "" if build_file_left else 'rm "%s/build/build.ninja"\n' % self.root
        write_file(os.path.join(bin_folder, "cmake"),
                   '#!/bin/sh\n/usr/bin/cmake "$@" || exit\n%stouch "%s"\nexec cat "%s" >/dev/null\n'
                   % (removed, mark, gate), 0o755)
        env = self.env()
        env["PATH"] = bin_folder + ":" + env["PATH"]
        return env, mark, gate

    def assert_ended_by_sigterm(self, script):
        """Sends the script SIGTERM, which ends it during its build."""
        os.kill(script.pid, signal.SIGTERM)
        self.assertEqual(script.wait(timeout=30), -signal.SIGTERM, script.output())

    def end_all(self, *scripts):
        """Ends the scripts given, should they still run, and whatever they left behind."""
        for script in scripts:
            if script:
                script.end()
        end_children()

    def started_parts(self, lines):
        said = [line for line in lines if line.startswith("parts:")]
        self.assertEqual(len(said), 1, lines)
        return sorted(said[0][len("parts:"):].split())

    # The build folder as run.sh makes it (Ninja, where it is installed), and one configured
    # with Make before, which the script keeps.
    GENERATORS = [("Ninja", None), ("Unix Makefiles", "Unix Makefiles")]

    def test_the_program_started_is_the_tree_as_it_is(self):
        for generator, configured_with in self.GENERATORS:
            with self.subTest(generator):
                self.make_tree(generator.replace(" ", "-"))
                self.builds_the_tree_as_it_is(generator, configured_with)

    def builds_the_tree_as_it_is(self, generator, configured_with):
        if configured_with:
            subprocess.run(["cmake", "-S", self.root, "-B", os.path.join(self.root, "build"), "-G", configured_with,
                            "-DCMAKE_BUILD_TYPE=Release"], env=self.env(), capture_output=True, check=True)
        lines = self.run_script()
        if not configured_with:
            self.assertIn("run: configuring the build in %s/build" % self.root, lines)
        with open(os.path.join(self.root, "build", "CMakeCache.txt")) as f:
            self.assertIn("CMAKE_GENERATOR:INTERNAL=%s\n" % generator, f.read())
        self.assertTrue(any(line.startswith("run: building tessel") for line in lines), lines)
        self.assertEqual(self.started_parts(lines), ["alpha", "beta", "gamma"])

        def remove(name):
            os.remove(os.path.join(self.root, name))

        def rename(old, new):
            os.rename(os.path.join(self.root, old), os.path.join(self.root, new))

        def add_to(name, text):
            with open(os.path.join(self.root, name), "a") as f:
                f.write(text)
        # Each change, what the program then holds, and whether it is built again.
        cases = [
            ("nothing changed", lambda: None, ["alpha", "beta", "gamma"], False),
            ("a log saved in the top folder", lambda: write_file(os.path.join(self.root, "Morvane log.html"), "<html/>"),
             ["alpha", "beta", "gamma"], False),
            ("nohup.out", lambda: write_file(os.path.join(self.root, "nohup.out"), "run: ...\n"),
             ["alpha", "beta", "gamma"], False),
            ("a source removed", lambda: remove("core/beta.cpp"), ["alpha", "gamma"], True),
            ("a source renamed", lambda: rename("core/gamma.cpp", "core/delta.cpp"), ["alpha", "gamma"], True),
            ("a source changed", lambda: self.write_part("alpha", "alpha2"), ["alpha2", "gamma"], True),
            ("a header changed", lambda: add_to("core/parts.h", "// changed\n"), ["alpha2", "gamma"], True),
            ("a source added", lambda: self.write_part("epsilon"), ["alpha2", "epsilon", "gamma"], True),
            # The build is configured again, and finds nothing to compile or link.
            ("a comment added to the top CMakeLists.txt", lambda: add_to("CMakeLists.txt", "# a comment\n"),
             ["alpha2", "epsilon", "gamma"], False),
        ]
        for what, change, parts, built in cases:
            with self.subTest(what):
                change()
                lines = self.run_script()
                self.assertEqual(self.started_parts(lines), parts, lines)
                if built:
                    self.assertTrue(lines[0].startswith("run: building tessel in "), lines)
                    self.assertIn("run: built", lines)
                    self.assertTrue(any(line.startswith("[") for line in lines), lines)
                else:
                    # Nothing of the build is said: the program's own line only.
                    self.assertEqual(len(lines), 1, lines)

        with self.subTest("a source that does not compile"):
            self.write_part("zeta", "zeta\" + 1")
            done = run_to_its_end(self.root, self.env())
            # All the build tool said, the compiler's error included, and what failed; the
            # program is not started.
            self.assertNotEqual(done.returncode, 0, done.stdout)
            self.assertIn("zeta.cpp", done.stderr)
            self.assertIn("error", done.stderr)
            self.assertTrue(done.stderr.rstrip("\n").split("\n")[-1].startswith("run: failed: "), done.stderr)
            with open(os.path.join(self.root, "build", "run-build.log")) as f:
                self.assertIn("zeta.cpp", f.read())
            self.assertNotIn("parts:", done.stdout)
            self.assertEqual(os.listdir(self.tmp), [])

    # Each way a first start is ended while it configures, where the configuration has written
    # the build folder's cache and not yet the build tool's file.
    ENDED_WHILE_CONFIGURING = [
        ("Ctrl+C in its terminal", "group", signal.SIGINT),
        ("SIGTERM to the script alone", "script", signal.SIGTERM),
        ("SIGKILL to the script", "script", signal.SIGKILL),
    ]

    def test_a_start_after_a_configuration_ended_half_way_configures_again_then_runs(self):
        adopt_orphans(True)
        self.addCleanup(adopt_orphans, False)
        for what, sent_to, sig in self.ENDED_WHILE_CONFIGURING:
            with self.subTest(what):
                self.make_tree("ended-" + sig.name)
                env, configured, _ = self.held_configuration(build_file_left=False)
                first = self.start_script(env=env)
                try:
                    wait_for(lambda: os.path.exists(configured), timeout=120, what="the configuration's cache")
                    (os.killpg if sent_to == "group" else os.kill)(first.pid, sig)
                    self.assertEqual(first.wait(timeout=30), -sig, first.output())
                finally:
                    first.end()
                self.assertEqual(left_running(), [], first.output())
                self.assert_configured_again_then_run("Ninja")
        with self.subTest("a folder configured with Make, its configuration ended before the Makefile"):
            self.make_tree("ended-make")
            subprocess.run(["cmake", "-S", self.root, "-B", os.path.join(self.root, "build"), "-G", "Unix Makefiles",
                            "-DCMAKE_BUILD_TYPE=Release"], env=self.env(), capture_output=True, check=True)
            os.remove(os.path.join(self.root, "build", "Makefile"))
            self.assert_configured_again_then_run("Unix Makefiles")

    def assert_configured_again_then_run(self, generator):
        """The next start configures the build folder again, with the generator it had, then
        builds and runs the program."""
        lines = self.run_script()
        self.assertIn("run: configuring the build in %s/build again: its configuration was ended before it was done"
                      % self.root, lines)
        self.assertEqual(self.started_parts(lines), ["alpha", "beta", "gamma"])
        with open(os.path.join(self.root, "build", "CMakeCache.txt")) as f:
            self.assertIn("CMAKE_GENERATOR:INTERNAL=%s\n" % generator, f.read())

    # However a shell is given the run script: by its path from the top of the tree, from
    # inside scripts/ (the file named without a folder), by its full path from elsewhere,
    # through a link in another folder (to the file, or to scripts/, whatever the link is named,
    # the tree's own names included), or to sh.
    STARTS = [
        ("bash scripts/run.sh", ".", ["bash", "scripts/run.sh"]),
        ("./scripts/run.sh", ".", ["./scripts/run.sh"]),
        ("bash run.sh inside scripts/", "scripts", ["bash", "run.sh"]),
        ("./run.sh inside scripts/", "scripts", ["./run.sh"]),
        ("its full path from another folder", "..", None),
        ("a link to it in another folder", "../elsewhere", ["bin/tessel-run"]),
        ("bash and a link to scripts/ in another folder", "../elsewhere", ["bash", "tessel-scripts/run.sh"]),
        ("sh scripts/run.sh", ".", ["sh", "scripts/run.sh"]),
        ("sh and a link in another folder", "../elsewhere", ["sh", "bin/tessel-run"]),
        ("a folder whose scripts/run.sh is a link to it", "../file-linked", ["scripts/run.sh"]),
        ("bash run.sh inside that folder's scripts/", "../file-linked/scripts", ["bash", "run.sh"]),
        ("a folder whose scripts is a link to scripts/", "../folder-linked", ["scripts/run.sh"]),
    ]

    def test_the_scripts_start_however_a_shell_is_given_them(self):
        self.make_tree("anywhere")
        scripts = os.path.join(self.root, "scripts")
        # A player's own folders, with links to the scripts: in one, links of their own names,
        # to the files and to scripts/; in two others, links named as the tree's own paths, to
        # the run script in a folder scripts/, and to scripts/ itself.
        elsewhere, file_linked, folder_linked = (os.path.join(self.work, name)
                                                 for name in ("elsewhere", "file-linked", "folder-linked"))
        os.makedirs(os.path.join(elsewhere, "bin"))
        os.makedirs(os.path.join(file_linked, "scripts"))
        os.makedirs(folder_linked)
        run, configure = os.path.join(scripts, "run.sh"), os.path.join(scripts, "configure.sh")
        for target, link in ((run, os.path.join(elsewhere, "bin", "tessel-run")),
                             (configure, os.path.join(elsewhere, "bin", "tessel-configure")),
                             (scripts, os.path.join(elsewhere, "tessel-scripts")),
                             (run, os.path.join(file_linked, "scripts", "run.sh")),
                             (scripts, os.path.join(folder_linked, "scripts"))):
            os.symlink(target, link)

        def listing():
            return sorted(os.path.relpath(os.path.join(folder, name), self.work)
                          for top in (elsewhere, file_linked, folder_linked)
                          for folder, folders, files in os.walk(top) for name in folders + files)
        as_it_was = listing()
        # The build configured as scripts/configure.sh is given it inside scripts/, then again
        # through links in other folders.
        build = os.path.join(self.root, "build")
        for what, folder, command in (("inside scripts/", scripts,
                                       ["bash", "configure.sh", "../build", "-DCMAKE_BUILD_TYPE=Release"]),
                                      ("through a link in another folder", elsewhere, ["bin/tessel-configure", build]),
                                      ("through a folder whose scripts is a link to scripts/", folder_linked,
                                       ["scripts/configure.sh", build])):
            with self.subTest("configure.sh " + what):
                configured = subprocess.run(command, cwd=folder, env=self.env(), capture_output=True, text=True,
                                            timeout=120)
                self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
                self.assertTrue(os.path.exists(os.path.join(build, "CMakeCache.txt")), configured.stdout)
        for what, folder, command in self.STARTS:
            with self.subTest(what):
                lines = self.run_script(command or [os.path.join(scripts, "run.sh")],
                                        os.path.normpath(os.path.join(self.root, folder)))
                self.assertNotIn("run: configuring the build in %s/build" % self.root, lines)
                self.assertEqual(self.started_parts(lines), ["alpha", "beta", "gamma"])
                self.assertEqual(listing(), as_it_was)
                self.assertFalse(os.path.exists(os.path.join(self.work, "build")))
        with self.subTest("given to sh on its standard input"):
            with open(os.path.join(scripts, "run.sh")) as script:
                done = subprocess.run(["sh", "-s"], stdin=script, cwd=self.root, env=self.env(), capture_output=True,
                                      text=True, timeout=60)
            self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
            self.assertEqual(done.stdout, "")
            self.assertEqual(done.stderr, "run: scripts/run.sh is a bash script; start it as scripts/run.sh, or with "
                             "bash\n")

    # Each way of ending the script during the build: how it is started (as a terminal's
    # shell starts a command, or typed into a terminal), what ends it and, where the script is
    # sent a signal, another one while it waits for its build to end, which it ignores. A
    # closed terminal is tried several times: where the script once raced with its build, it
    # hung most times, not every time.
    DURING_THE_BUILD = [
        ("SIGTERM to the script alone, then SIGINT", "script", signal.SIGTERM, signal.SIGINT),
        ("SIGHUP to the script alone, then SIGTERM", "script", signal.SIGHUP, signal.SIGTERM),
        ("SIGINT to the script alone, then SIGHUP", "script", signal.SIGINT, signal.SIGHUP),
        ("Ctrl+C in its terminal, then SIGTERM to the script", "group", signal.SIGINT, signal.SIGTERM),
        ("its terminal closed", "terminal", signal.SIGHUP, None),
        ("its terminal closed, again", "terminal", signal.SIGHUP, None),
        ("its terminal closed, a third time", "terminal", signal.SIGHUP, None),
        ("SIGKILL to the script", "script", signal.SIGKILL, None),
    ]

    def test_ended_during_the_build_it_leaves_nothing(self):
        # The practice game runs while the program builds.
        started = self.slow_tree("slow", host="localhost")
        for what, sent_to, sig, then in self.DURING_THE_BUILD:
            with self.subTest(what):
                for mark in (started, started + ".ending", started + ".ended"):
                    if os.path.exists(mark):
                        os.remove(mark)
                try:
                    status, shown = self.end_during_the_build(started, sent_to, sig, then)
                finally:
                    end_children()
                # Ended as the first signal ends a program: a shell's status 128 plus its number.
                self.assertEqual(status, 128 + sig if sent_to == "terminal" else -sig, shown)
                # Ended by the signal, the build is not said to have failed.
                self.assertNotIn("run: failed", shown)
                self.assertNotIn("parts:", shown)

    def test_started_with_hangups_ignored_the_build_goes_on_after_a_hangup(self):
        # As nohup starts it: the terminal's hangup, to the whole group, leaves the script and
        # its build running; a later SIGTERM to the script ends them.
        started = self.slow_tree("nohup")

        def hangups_ignored():
            default_signals()
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        script = self.start_script(preexec_fn=hangups_ignored)
        try:
            wait_for(lambda: os.path.exists(started), timeout=120, what="the slow step of the build")
            os.killpg(script.pid, signal.SIGHUP)
            time.sleep(1)
            self.assertIsNone(script.poll(), script.output())
            self.assertIn("sleep", commands_below(script.pid), "the build ended")
            self.assert_ended_by_sigterm(script)
            self.assertEqual(left_running(), [])
        finally:
            self.end_all(script)

    def test_with_another_game_host_a_second_start_waits_for_the_first_build(self):
        # Two clients may play a game elsewhere side by side; their builds take turns.
        started = self.slow_tree("elsewhere")
        first = self.start_script()
        second = None
        try:
            wait_for(lambda: os.path.exists(started), timeout=120, what="the slow step of the first build")
            os.remove(started)
            second = self.start_script(name="second")
            wait_for(lambda: "run: waiting for another scripts/run.sh to finish building" in second.output(),
                     what="the second start to wait")
            time.sleep(1)
            self.assertFalse(os.path.exists(started), "the second start built beside the first")
            self.assert_ended_by_sigterm(first)
            wait_for(lambda: os.path.exists(started), timeout=120, what="the second start to build")
            self.assert_ended_by_sigterm(second)
            self.assertEqual(left_running(), [])
        finally:
            self.end_all(first, second)

    def test_a_start_right_after_the_run_was_killed_with_its_compilers_at_work_waits_for_them(self):
        # The run's whole process group killed (kill -9 on the job): the build tool goes at once,
        # and what it started, each in a process group of its own, runs on to its end, holding the
        # build folder. The practice game ends with the run.
        started = self.slow_tree("killed", host="localhost", seconds=5)
        first = self.start_script()
        try:
            wait_for(lambda: os.path.exists(started), timeout=120, what="the slow step of the build")
            wait_for(lambda: not game_port_free(), what="the practice game to listen")
            os.killpg(first.pid, signal.SIGKILL)
            self.assertEqual(first.wait(timeout=30), -signal.SIGKILL, first.output())
            wait_for(game_port_free, what="the killed run's practice game to end")
            self.assertFalse(os.path.exists(os.path.join(self.root, "build", "slow.cpp")), "the slow step has ended")
            # A start then says that it waits, and builds and runs once the slow step has ended.
            lines = self.run_script()
            self.assertEqual(left_running(), [])
        finally:
            self.end_all(first)
        self.assertEqual(lines[0], "run: %s/build is in use by another scripts/run.sh (or what it started), with no "
                         "practice game up; waiting for it to end, a minute at most" % self.root, lines)
        self.assertIn("run: built", lines)
        self.assertEqual(self.started_parts(lines), ["alpha", "beta", "gamma"])
        self.assertTrue(game_port_free(), "the game port is still taken")

    def test_a_start_beside_a_run_still_configuring_waits_then_refuses_once_its_game_is_up(self):
        started = self.slow_tree("beside", host="localhost")
        env, configured, gate = self.held_configuration()
        first = self.start_script(env=env)
        second = None
        try:
            wait_for(lambda: os.path.exists(configured), timeout=120, what="the first start's configuration")
            second = self.start_script(name="second")
            wait_for(lambda: "is in use by another scripts/run.sh" in second.output(), what="the second start to wait")
            self.assertIsNone(second.poll(), second.output())
            # The first start's configuration ends: its practice game comes up as it builds.
            with open(gate, "w"):
                pass
            wait_for(lambda: os.path.exists(started), timeout=120, what="the first start's build")
            self.assertEqual(second.wait(timeout=10), 1, second.output())
            lines = second.output().splitlines()
            self.assertEqual(len(lines), 2, lines)
            self.assertIn("game port %d is already in use" % GAME_PORT, lines[1])
            self.assertIsNone(first.poll(), first.output())
            self.assert_ended_by_sigterm(first)
            self.assertEqual(left_running(), [])
        finally:
            self.end_all(first, second)

    def end_during_the_build(self, started, sent_to, sig, then):
        """Starts the script, ends it the way given once the slow step has started (and sends it
        the signal THEN once its build is ending), and checks that the script ended after its
        build and that within moments nothing of the run is left; returns its status and what
        it said."""
        ended = started + ".ended"
        if sent_to == "terminal":
            terminal = Terminal(self.env(), self.root)
            self.addCleanup(terminal.end)
            terminal.start_run_script(os.path.join(self.work, "status"))
            wait_for(lambda: os.path.exists(started), timeout=120, what="the slow step of the build")
            time.sleep(0.5)
            terminal.close()
            status = terminal.run_script_status()
            shown = terminal.read()
        else:
            script = self.start_script()
            try:
                wait_for(lambda: os.path.exists(started), timeout=120, what="the slow step of the build")
                # The practice game is up while the program builds, and a second start,
                # while this one builds, refuses at once.
                wait_for(lambda: not game_port_free(), what="the practice game to listen")
                second = run_to_its_end(self.root, self.env(), timeout=10)
                self.assertEqual(second.returncode, 1, second.stdout + second.stderr)
                self.assertIn("game port %d is already in use" % GAME_PORT, second.stderr)
                if sent_to == "group":
                    os.killpg(script.pid, sig)
                else:
                    os.kill(script.pid, sig)
                if then:
                    wait_for(lambda: os.path.exists(started + ".ending"), what="the build to be ending")
                    os.kill(script.pid, then)
                status = script.wait(timeout=30)
            finally:
                script.end()
            shown = script.output()
        # The script ends once its build has ended, unless it is killed.
        if sig != signal.SIGKILL:
            self.assertTrue(os.path.exists(ended), "the script ended before its build: %s" % shown)
        # Nothing of the build nor the practice game runs on: the build tool and the slow
        # step, handed to this process when the script ended, end in moments.
        self.assertEqual(left_running(), [], "left running by the run: %s" % shown)
        self.assertTrue(game_port_free(), "the game port is still taken")
        self.assertEqual(os.listdir(self.tmp), [])
        return status, shown


class PracticeGameEndsWithItsParent(unittest.TestCase):
    """The practice game's --end-with, which names the game's parent: given a process that runs
    and is not its parent, it says so in one line and ends with status 1, before it listens;
    given one that has ended, it ends at once, as when its parent ends."""

    def end_with(self, pid):
        return subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "tests", "tools", "practice_server.py"),
                               "--port", "0", "--silent", "--end-with", str(pid)],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)

    def test_a_process_that_is_not_its_parent_is_said_and_it_ends(self):
        other = subprocess.Popen(["sleep", "60"])
        try:
            done = self.end_with(other.pid)
        finally:
            other.kill()
            other.wait()
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertEqual(done.stderr.splitlines(), [
            "practice_server: --end-with %d: process %d is not this game's parent (%d is); it must be the game's "
            "parent, whose end the game watches" % (other.pid, other.pid, os.getpid())])

    def test_a_process_that_has_ended_ends_it_at_once(self):
        ended = subprocess.Popen(["true"])
        ended.wait()
        done = self.end_with(ended.pid)
        self.assertEqual((done.returncode, done.stdout), (0, ""), done.stderr)
        self.assertEqual(done.stderr, "practice_server: ending with process %d\n" % ended.pid)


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
        self.bin = self.tree.bin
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
