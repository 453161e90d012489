#!/usr/bin/env python3
"""Practice game server: a small TLS peer on loopback for tests and for trying the client.

    practice_server.py [--port N] [--cert-dir DIR] [--cert NAME] [--record FILE]
                       [--script FILE | --game] [--once] [--silent] [--end-with PID]

It listens on 127.0.0.1 (port 3102 unless --port is given; --port 0 picks a free port) and,
once ready, prints exactly one line on standard output: "listening on 127.0.0.1 PORT".
Everything else (connections, errors) goes to standard error.  When the port is taken it
says so in one line and ends with status 3 (PORT_IN_USE), so that a caller can tell that
from other failures.

Certificates come from --cert-dir (default: a fresh temporary folder).  When the folder has
no ca.pem yet, make_test_ca.sh (next to this file) fills it with a throw-away test CA and
server certificates; a client trusts them with SSL_CERT_FILE=DIR/ca.pem.  --cert picks the
server certificate: localhost (default), otherhost (valid, for another name), expired,
selfsigned or unknownissuer (from an authority the client does not trust).

Connections are served one after another; each runs the script from its start.  --once ends
the server after the first connection (tests wait for its exit before reading the record).
--silent accepts TCP connections and then never says anything (no TLS), until the peer
closes.  --end-with PID, the server's parent process (scripts/run.sh gives its own, which
becomes the client), ends the server as soon as that process has ended, whatever it is
doing: the kernel sends it SIGTERM then (the parent-death signal, which needs no process
descriptor: pidfd_open may be refused by an old kernel or a container's filter); a parent
that has ended already ends it at once.  A PID of a running process that is not the
server's parent is said in one line, and the server ends with status 1.

Every received line (without its line end, raw bytes) is appended to --record FILE,
flushed line by line; a last line without a line end is recorded when the connection ends.

Script: one directive per line; blank lines and lines starting with '#' are ignored.  TEXT
may use the escapes \\r \\n \\t \\e (ESC) \\\\ and \\xHH (any byte: telnet IAC WILL ECHO is
\\xff\\xfb\\x01, IAC WONT ECHO is \\xff\\xfc\\x01).
    send TEXT      send TEXT as it is
    line TEXT      send TEXT and CR LF
    wait TEXT      wait until a line that contains TEXT arrives (after the last matched one)
    report         send "received N bytes" and CR LF (N counts every byte received so far)
    bulk N         send N bytes of numbered text lines
    echo on|off    answer every later received line with "You typed: <line>" and CR LF
    pause MS       wait MS milliseconds (pacing for people, not synchronisation for tests)
    close          send the TLS close message, then close
    drop           close the TCP connection without the TLS close message
    reset          reset the connection (TCP RST)
When the script ends without close/drop/reset, the server keeps reading (and echoing, if on)
until the client closes.  Without --script the server greets, then echoes:
    line Welcome to the Morvane practice server.
    line Type anything; it is echoed back.  This is a local practice game.
    echo on

--game plays the practice game (practice_game.py) instead of a script: a name prompt,
the login, client identifier and event tags, answers to pings and sound cues.

Example (the practice game for a local client):
    tests/tools/practice_server.py --game --cert-dir /tmp/tessel-practice &
    SSL_CERT_FILE=/tmp/tessel-practice/ca.pem tessel
"""

import argparse
import ctypes
import errno
import os
import re
import select
import signal
import socket
import ssl
import struct
import sys
import time

from practice_game import PracticeGame

PORT_IN_USE = 3

DEFAULT_SCRIPT = """\
line Welcome to the Morvane practice server.
line Type anything; it is echoed back.  This is a local practice game.
echo on
"""


def log(text):
    sys.stderr.write("practice_server: %s\n" % text)
    sys.stderr.flush()


def decode_text(text):
    out = bytearray()
    i = 0
    raw = text.encode("latin-1")
    while i < len(raw):
        c = raw[i]
        if c == 0x5C and i + 1 < len(raw):  # backslash
            n = chr(raw[i + 1])
            if n == "r":
                out.append(13)
            elif n == "n":
                out.append(10)
            elif n == "t":
                out.append(9)
            elif n == "e":
                out.append(27)
            elif n == "\\":
                out.append(92)
            elif n == "x" and i + 3 < len(raw) + 0 and re.match(rb"[0-9a-fA-F]{2}", raw[i + 2:i + 4]):
                out.append(int(raw[i + 2:i + 4], 16))
                i += 4
                continue
            else:
                out.append(c)
                i += 1
                continue
            i += 2
            continue
        out.append(c)
        i += 1
    return bytes(out)


def parse_script(text):
    steps = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word in ("send", "line", "wait"):
            data = decode_text(rest)
            if word == "line":
                data += b"\r\n"
            steps.append((word, data))
        elif word in ("report", "close", "drop", "reset"):
            steps.append((word, None))
        elif word == "bulk":
            # Made once, before any client connects, so that it leaves as fast as the
            # client takes it.
            steps.append(("send", bulk_bytes(int(rest))))
        elif word == "pause":
            steps.append((word, int(rest)))
        elif word == "echo":
            steps.append((word, rest.strip() == "on"))
        else:
            raise SystemExit("practice_server: script line %d: unknown directive %r" % (number, word))
    return steps


def bulk_bytes(count):
    out = bytearray()
    number = 0
    while len(out) < count:
        number += 1
        out += b"bulk line %08d the quick brown fox jumps over the lazy dog\r\n" % number
    return bytes(out[:count])


def end_with(parent):
    """Ends this process as soon as its parent, process PARENT, has ended (SIGTERM, which the
    kernel sends then, ends it too), or at once when it has ended already."""
    def ended(signum=None, frame=None):
        # Written at once: the signal may come in the middle of another message.
        os.write(2, b"practice_server: ending with process %d\n" % parent)
        os._exit(0)
    signal.signal(signal.SIGTERM, ended)
    PR_SET_PDEATHSIG = 1
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_PDEATHSIG)")
    # Asked only once the signal is set: a parent that ended before has handed this process on.
    if os.getppid() != parent:
        if running(parent):
            raise SystemExit("practice_server: --end-with %d: process %d is not this game's parent (%d is); it "
                             "must be the game's parent, whose end the game watches" % (parent, parent, os.getppid()))
        ended()


def running(pid):
    """Whether process PID runs (one that has ended and is not reaped yet does not)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError, ValueError):
        return False
    return state not in ("Z", "X")


class Connection:
    def __init__(self, sock, record, steps, game=None):
        self.game = game
        self.sock = sock
        self.record = record
        self.steps = steps
        self.out = bytearray()
        self.partial = b""
        self.lines = []
        self.wait_from = 0
        self.received = 0
        self.echo = False
        self.pause_until = 0.0
        self.peer_closed = False

    def take_line(self, line):
        self.lines.append(line)
        if self.record:
            self.record.write(line + b"\n")
            self.record.flush()
        if self.echo:
            self.out += b"You typed: " + line + b"\r\n"
        if self.game and not self.game.closing:
            self.out += self.game.on_line(line)

    def got(self, data):
        self.received += len(data)
        self.partial += data
        while b"\n" in self.partial:
            line, _, self.partial = self.partial.partition(b"\n")
            if line.endswith(b"\r"):
                line = line[:-1]
            self.take_line(line)

    def finish_partial(self):
        if self.partial:
            line, self.partial = self.partial, b""
            self.take_line(line)

    def read_some(self):
        try:
            data = self.sock.recv(65536)
            if not data:
                self.peer_closed = True
                return
            self.got(data)
            while isinstance(self.sock, ssl.SSLSocket) and self.sock.pending():
                data = self.sock.recv(65536)
                if not data:
                    self.peer_closed = True
                    return
                self.got(data)
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError):
            pass
        except (ssl.SSLError, OSError) as e:
            log("read ended: %s" % e)
            self.peer_closed = True

    def write_some(self):
        try:
            n = self.sock.send(self.out[:1 << 20])
            del self.out[:n]
        except (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError):
            pass
        except (ssl.SSLError, OSError) as e:
            log("write ended: %s" % e)
            self.out.clear()
            self.peer_closed = True

    def end(self, how):
        raw = self.sock
        try:
            if how == "close" and isinstance(raw, ssl.SSLSocket):
                raw.settimeout(2)
                try:
                    raw = raw.unwrap()
                except (ssl.SSLError, OSError):
                    pass
            if how == "reset":
                raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            else:
                try:
                    raw.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        finally:
            raw.close()
            if raw is not self.sock:
                self.sock.close()

    def run(self):
        self.sock.setblocking(False)
        step = 0
        if self.game:
            self.out += self.game.start()
        while True:
            if self.game and self.game.closing and not self.out:
                self.finish_partial()
                self.end("close")
                return
            # Run the script as far as it can go now.
            while step < len(self.steps) and not self.out and time.monotonic() >= self.pause_until:
                word, value = self.steps[step]
                if word == "wait":
                    found = None
                    for i in range(self.wait_from, len(self.lines)):
                        if value in self.lines[i]:
                            found = i
                            break
                    if found is None:
                        break
                    self.wait_from = found + 1
                elif word in ("send", "line"):
                    self.out += value
                elif word == "report":
                    self.out += b"received %d bytes\r\n" % self.received
                elif word == "echo":
                    self.echo = value
                elif word == "pause":
                    self.pause_until = time.monotonic() + value / 1000.0
                elif word in ("close", "drop", "reset"):
                    self.finish_partial()
                    self.end(word)
                    return
                step += 1
            if self.peer_closed:
                self.finish_partial()
                self.end("drop")
                return
            timeout = None
            if self.pause_until > time.monotonic():
                timeout = self.pause_until - time.monotonic()
            if self.game and hasattr(self.game, "tick"):
                # The game's own clock: looked at four times a second.
                self.out += self.game.tick(time.monotonic())
                timeout = 0.25 if timeout is None else min(timeout, 0.25)
            writers = [self.sock] if self.out else []
            readable, writable, _ = select.select([self.sock], writers, [], timeout)
            if self.sock in readable:
                self.read_some()
            if writable and self.out:
                self.write_some()


def serve_silent(conn):
    # Accepts and then says nothing: a client must give up by its own deadline.
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass
    conn.close()


def main():
    parser = argparse.ArgumentParser(description="TLS practice game server for tests")
    parser.add_argument("--port", type=int, default=3102)
    parser.add_argument("--cert-dir")
    parser.add_argument("--cert", default="localhost",
                        choices=["localhost", "otherhost", "expired", "selfsigned", "unknownissuer"])
    parser.add_argument("--record")
    parser.add_argument("--script")
    parser.add_argument("--game", action="store_true")
    parser.add_argument("--once", action="store_true")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--end-with", type=int, metavar="PID")
    args = parser.parse_args()

    if args.end_with is not None:
        end_with(args.end_with)

    steps = parse_script(open(args.script, encoding="latin-1").read() if args.script else DEFAULT_SCRIPT)

    context = None
    if not args.silent:
        # Imported only here: a start with certificates at hand is a little quicker without.
        import subprocess
        import tempfile
        cert_dir = args.cert_dir or tempfile.mkdtemp(prefix="tessel-practice-")
        if not os.path.exists(os.path.join(cert_dir, "ca.pem")):
            here = os.path.dirname(os.path.abspath(__file__))
            subprocess.run(["bash", os.path.join(here, "make_test_ca.sh"), cert_dir], check=True)
        log("clients trust SSL_CERT_FILE=%s" % os.path.join(cert_dir, "ca.pem"))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(cert_dir, args.cert + ".pem"),
                                os.path.join(cert_dir, args.cert + ".key"))

    record = open(args.record, "ab") if args.record else None
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(("127.0.0.1", args.port))
    except OSError as e:
        if e.errno != errno.EADDRINUSE:
            raise
        log("port %d is already in use" % args.port)
        sys.exit(PORT_IN_USE)
    listener.listen(8)
    print("listening on 127.0.0.1 %d" % listener.getsockname()[1], flush=True)

    serve(args, listener, context, record, steps)
    if record:
        record.close()


def serve(args, listener, context, record, steps):
    while True:
        conn, peer = listener.accept()
        log("connection from %s:%d" % peer)
        if args.silent:
            serve_silent(conn)
        else:
            try:
                conn.settimeout(10)
                tls = context.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError) as e:
                log("handshake failed: %s" % e)
                conn.close()
                tls = None
            if tls:
                Connection(tls, record, [] if args.game else steps, PracticeGame() if args.game else None).run()
        log("connection ended")
        if args.once:
            break


if __name__ == "__main__":
    main()
