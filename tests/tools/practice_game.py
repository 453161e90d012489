"""The practice game: a small scripted game world that practice_server.py plays with
--game.  It speaks the game's protocol as a real server would: a name prompt, the "login",
"uuid" and "event" tags, answers to the client's pings, and sound cues, so that a player
trying the client (and the end-to-end tests) see what each part of the client does.  At
login its "config" commands switch on the direction buttons and the function keys, which a
new character starts without; it answers the version query of the client's //version.
Every reply to a typed command starts on a line of its own, as the client's echo of the
command does not end its line.

It is a test peer: deterministic, simple, loopback only.  Tags are framed as the client
expects: ";s" NAME ";" DATA ";e" NAME ";" with data, ";t" NAME ";" without; data never
holds a semicolon.
"""

import re
import time

import practice_status

from practice_world import HELP as WORLD_HELP, PracticeWorld

import practice_chat

ESC = "\x1b"


def tag(name, data=None):
    if data is None:
        return (";t%s;" % name).encode("latin-1")
    if ";" in data:
        raise ValueError("tag data cannot hold a semicolon")
    return (";s%s;%s;e%s;" % (name, data, name)).encode("latin-1")


def colour(code, text):
    # One parameter per escape sequence, as the client reads them.
    return "%s[1m%s[%dm%s%s[0m" % (ESC, ESC, code, text, ESC)


def line(text=""):
    return (text + "\r\n").encode("latin-1")


practice_chat.bind(tag, line, colour)


HELP = [
    "Commands of the practice game:",
    "  look            where you are",
    "  say TEXT        say something",
    "  chime           the temple bell (a sound cue)",
    "  recall          back to the temple",
    "  vote            the voting links again (the client's Vote menu)",
    "  version         the practice game's version (the client's //version asks for it)",
    "  quit            leave the game",
    "  gossip, newbie, tell TEXT, chat: the chat channels; beacon: flashing windows",
] + practice_status.HELP


# The hint buttons (label, command) and the function keys (caption, command run).  A
# function key is a small square: its caption is a word or two short enough to be shown
# whole.
HINT_BUTTONS = [("Look", "look"), ("Help", "help"), ("Ring the bell", "chime")]
FKEYS = [("Look around", "look"), ("Ring bell", "chime"), ("Recall", "recall")]

# The panels a new character starts without, switched on at login as the game does, so
# that the direction buttons and function keys the game talks about are there.
PANELS_ON = ["direction_buttons enable", "fkey_buttons enable"]

# The commands the client sends on its own (not typed, so not echoed by the client).
CLIENT_COMMANDS = ("tsping", "tslstatus", "tslwindow", "helppopup")

VERSION = "Morvane practice game, version 1.0 (a small test world on this machine)."


def button_tags():
    out = tag("bclear")
    for number, (label, command) in enumerate(HINT_BUTTONS, 1):
        out += tag("b%d" % number, label + "\n" + command)
    for number, (caption, _) in enumerate(FKEYS, 1):
        out += tag("bf%d" % number, caption)
    return out


class PracticeGame:
    """One player's session.  start() gives what is sent on connect, on_line() what
    answers a line from the client; after a reply, `closing` says the session ends."""

    def __init__(self):
        self.state = "identify"
        self.name = None
        self.closing = False
        self.status = None
        self.world = PracticeWorld()
        # The client ends the echo of a typed command without a line end; the next text
        # of the game starts a fresh line first.
        self.after_echo = False

    def start(self):
        return b""

    def on_line(self, raw):
        text = raw.decode("latin-1")
        if self.state == "identify":
            # The client's first line names the client and its identifier.
            if not text.startswith("_Tessel "):
                return line("This is the Morvane practice game; it expects the Tessel client.")
            self.client_id = text.split(" ")[1] if " " in text else ""
            self.state = "name"
            return (line(colour(33, "Welcome to Morvane, the practice game.")) + line() +
                    line("By what name do you wish to be known?"))
        if text.strip().partition(" ")[0].lower() not in CLIENT_COMMANDS:
            self.after_echo = True
        if self.state == "name":
            return self.fresh_line(self.take_name(text.strip()))
        return self.fresh_line(self.command(text.strip()))

    def fresh_line(self, reply):
        """The reply, after a line end when it is the first text after a typed command."""
        if self.after_echo and self.has_text(reply):
            self.after_echo = False
            return b"\r\n" + reply
        return reply

    @staticmethod
    def has_text(reply):
        # Text outside the tags; a diverted stretch (chat, a pop-up) counts too, as the
        # main window shows it when its own window is off.
        return re.sub(rb";s([^;]*);.*?;e\1;|;t[^;]*;", b"", reply, flags=re.S) != b""

    def take_name(self, name):
        if not re.fullmatch(r"[A-Za-z]{2,20}", name):
            return line("A name is two to twenty letters.  By what name do you wish to be known?")
        self.name = name[0].upper() + name[1:].lower()
        self.state = "play"
        out = tag("event", "newcreate") + line("A new adventurer, %s, steps into the world." % self.name)
        if self.client_id.startswith("DFLT") or not self.client_id:
            out += tag("uuid", "PRACTICE-" + self.name.upper())
        out += tag("login", self.name)
        out += line() + line(colour(32, "Welcome, %s!" % self.name) + "  Type 'help' for the commands.")
        out += tag("sound", "practice/welcome")
        self.status = practice_status.PracticeStatus(self.name, time.monotonic())
        out += self.status.on_login()
        out += b"".join(tag("config", command) for command in PANELS_ON)
        out += button_tags()
        out += self.vote_links()
        out += self.look()
        out += practice_chat.on_login()
        # The game cannot switch the channel window on: the player does.  The line is true
        # whether the player has done so or not.
        out += line("Chat shows in this window while the tabbed channel window is off; "
                    "Preferences > Tabbed Channel Window puts it in tabs.")
        return out

    def look(self):
        # The room as the map, exits and area name show it, then its name.
        return self.world.arrive(tag, line)

    def function_key(self, word):
        number = int(word[1:])
        if 1 <= number <= len(FKEYS):
            return self.command(FKEYS[number - 1][1])
        return line("Nothing is bound to F%d." % number)

    def vote_links(self):
        # Two voting links: a label line and an address line each ("votemenu1" clears
        # the old ones).  The addresses stay on this machine.
        return (tag("votemenu1", "Practice Top List\nhttp://localhost/vote/toplist extra words") +
                tag("votemenu2", "Practice Ladder\nhttp://localhost/vote/ladder"))

    def command(self, text):
        word, _, rest = text.partition(" ")
        word = word.lower()
        if word == "tsping":
            return tag("event", "tspong")
        chat = practice_chat.command(word, rest, self.name)
        if chat is not None:
            return chat
        if word == "tslstatus" or word == "":
            return b""
        if self.status:
            reply = self.status.command(word, rest, time.monotonic())
            if reply is not None:
                return reply
        if word in ("l", "look"):
            return self.look()
        if word == "help":
            return b"".join(line(h) for h in HELP + WORLD_HELP)
        if word == "say":
            return line("You say '%s'" % rest) if rest else line("Say what?")
        if word == "chime":
            return line("The temple bell chimes.") + tag("sound", "practice/chime")
        if word == "vote":
            return (line("The voting links are in the client's Vote menu (from its next start on).") +
                    self.vote_links())
        if word == "version":
            return line(VERSION)
        if word == "recall":
            out = tag("ncombat") if self.world.fighting else b""
            self.world.x, self.world.y, self.world.level = 0, 0, 0
            self.world.fighting = False
            return out + line("You pray, and the world fades around you.") + self.look()
        if re.fullmatch(r"f[0-9]{2}", word):
            return self.function_key(word)
        if word == "quit":
            if rest.strip() == "-check":
                return line("The practice game lets you leave at any time: type 'quit'.")
            self.closing = True
            return (tag("event", "logoff") + line("Farewell, %s.  Come back soon." % self.name))
        reply = self.world.command(word, rest, tag, line)
        if reply is not None:
            return reply
        return line("Huh?  Type 'help' for the commands of the practice game.")

    def tick(self, now):
        """What the game sends on its own as time passes (the clock, a fight's rounds)."""
        if self.status and not self.closing:
            return self.fresh_line(self.status.tick(now))
        return b""
