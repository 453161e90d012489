"""The practice game: a small scripted game world that practice_server.py plays with
--game.  It speaks the game's protocol as a real server would: a name prompt, the "login",
"uuid" and "event" tags, answers to the client's pings, and sound cues, so that a player
trying the client (and the end-to-end tests) see what each part of the client does.

It is a test peer: deterministic, simple, loopback only.  Tags are framed as the client
expects: ";s" NAME ";" DATA ";e" NAME ";" with data, ";t" NAME ";" without; data never
holds a semicolon.
"""

import re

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
    "  north, neast, east, seast, south, swest, west, nwest, up, down, out: walk",
    "  say TEXT        say something",
    "  chime           the temple bell (a sound cue)",
    "  recall          back to the temple",
    "  quit            leave the game",
    "  gossip, newbie, tell TEXT, chat: the chat channels; beacon: flashing windows",
]


# The rooms: name, description and exits (the direction word the client sends, the room
# it leads to).  The direction buttons light the exits of the room the player is in.
ROOMS = {
    "square": ("The Temple Square",
               "Worn flagstones circle a quiet fountain.  A bell hangs in the temple arch.",
               [("north", "market"), ("east", "harbour"), ("south", "garden"), ("west", "gate")]),
    "market": ("The Market Street", "Empty stalls lean against each other.",
               [("south", "square"), ("seast", "harbour")]),
    "harbour": ("The Harbour Road", "Gulls cry over the grey water.",
                [("west", "square"), ("nwest", "market")]),
    "garden": ("The Temple Garden", "Moss grows over a stair that leads down.",
               [("north", "square"), ("down", "crypt")]),
    "crypt": ("The Crypt", "Cold stone and old names.", [("up", "garden")]),
    "gate": ("The Old Gate", "The town wall ends at a gate that stands open.", [("east", "square"), ("out", "square")]),
}
# Exit bits of the "dirs" tag; "out" has none (its button is always lit).
EXIT_BITS = {"north": 0x01, "neast": 0x02, "east": 0x04, "seast": 0x08, "south": 0x10, "swest": 0x20,
             "west": 0x40, "nwest": 0x80, "up": 0x100, "down": 0x200, "out": 0}
SHORT_DIRECTIONS = {"n": "north", "ne": "neast", "e": "east", "se": "seast", "s": "south", "sw": "swest",
                    "w": "west", "nw": "nwest", "u": "up", "d": "down"}

# The hint buttons (label, command) and the function keys (caption, command run).
HINT_BUTTONS = [("Look", "look"), ("Help", "help"), ("Ring the bell", "chime")]
FKEYS = [("Look around", "look"), ("Ring the bell", "chime"), ("Recall", "recall")]


def dirs_tag(room):
    mask = 0
    for word, _ in ROOMS[room][2]:
        mask |= EXIT_BITS[word]
    # Two letters: 'A' plus the upper five bits, 'A' plus the lower five.
    return tag("dirs", "on " + chr(ord("A") + (mask >> 5)) + chr(ord("A") + (mask & 31)))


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
        self.room = "square"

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
        if self.state == "name":
            return self.take_name(text.strip())
        return self.command(text.strip())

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
        out += button_tags()
        out += self.look()
        out += practice_chat.on_login()
        return out

    def look(self):
        title, description, exits = ROOMS[self.room]
        return (line(colour(36, title)) + line(description) +
                line(colour(33, "Exits: " + " ".join(word for word, _ in exits))) + dirs_tag(self.room))

    def walk(self, word):
        for direction, room in ROOMS[self.room][2]:
            if direction == word:
                self.room = room
                return self.look()
        return line("You cannot go that way.") + dirs_tag(self.room)

    def function_key(self, word):
        number = int(word[1:])
        if 1 <= number <= len(FKEYS):
            return self.command(FKEYS[number - 1][1])
        return line("Nothing is bound to F%d." % number)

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
        if word in ("l", "look"):
            return self.look()
        if word == "help":
            return b"".join(line(h) for h in HELP)
        if word == "say":
            return line("You say '%s'" % rest) if rest else line("Say what?")
        if word == "chime":
            return line("The temple bell chimes.") + tag("sound", "practice/chime")
        if word == "recall":
            self.room = "square"
            return line("You pray, and the world fades around you.") + self.look()
        word = SHORT_DIRECTIONS.get(word, word)
        if word in EXIT_BITS:
            return self.walk(word)
        if re.fullmatch(r"f[0-9]{2}", word):
            return self.function_key(word)
        if word == "quit":
            if rest.strip() == "-check":
                return line("The practice game lets you leave at any time: type 'quit'.")
            self.closing = True
            return (tag("event", "logoff") + line("Farewell, %s.  Come back soon." % self.name))
        return line("Huh?  Type 'help' for the commands of the practice game.")
