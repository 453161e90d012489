"""Chat channels, a help pop-up and the server's "config" commands for the practice game.

Other players' chat reaches the client on named channels ("chdiv" NAME ... "chudiv"), which
the channel window shows in tabs.  At login the game defines a pop-up window "help"
("window_create"); opening it sends "tslwindow open help" and the window's command
"helppopup", which the game answers by filling the window ("divert" help ... "undivert").
The "beacon" command makes the main window and the pop-up buttons flash ("config").
"""

# Set by bind(): the game's own framing helpers.
tag = line = colour = None

CHANNELS = ("gossip", "newbie", "tells")

# Lines other players "say" on the channels at login, in order.
GREETINGS = [
    ("gossip", "Aldric gossips 'Fair winds, everyone.'"),
    ("newbie", "Mira tells the newbies 'Type help, or open the help pop-up below.'"),
    ("gossip", "Bran gossips 'The market is empty again.'"),
    ("tells", "Mira tells you 'Welcome to Morvane!'"),
]

HELP_POPUP_LINES = [
    "The practice game",
    "",
    "look, say, chime, recall, quit: as in the main window.",
    "gossip TEXT    talk on the gossip channel",
    "newbie TEXT    talk on the newbie channel",
    "tell TEXT      a tell to yourself",
    "chat           more chatter on the channels",
    "beacon         the server makes windows flash",
    "mapon, mapoff  the server shows or hides the map",
]


def bind(tag_fn, line_fn, colour_fn):
    """practice_game hands over its own framing helpers."""
    global tag, line, colour
    tag, line, colour = tag_fn, line_fn, colour_fn


def on_channel(channel, text):
    return tag("chdiv", channel) + line(colour(36, text)) + tag("chudiv")


def on_login():
    out = tag("window_create", "help\nPractice help\n56 12\nhelppopup\n\n")
    for channel, text in GREETINGS:
        out += on_channel(channel, text)
    return out


def help_popup():
    out = tag("divert", "help")
    for text in HELP_POPUP_LINES:
        out += line(text)
    return out + tag("undivert")


def command(word, rest, name):
    """The reply to a chat command, or None when the word is not one of them."""
    if word == "tslwindow":
        # "open NAME" / "close NAME": the game keeps no state for them.
        return b""
    if word == "helppopup":
        return help_popup()
    if word in ("gossip", "newbie"):
        if not rest:
            return line("Say what on the %s channel?" % word)
        return on_channel(word, "You %s '%s'" % ("gossip" if word == "gossip" else "tell the newbies", rest))
    if word == "tell":
        if not rest:
            return line("Tell yourself what?")
        return on_channel("tells", "You tell yourself '%s'" % rest)
    if word == "chat":
        return (on_channel("gossip", "Aldric gossips 'Anyone seen the crypt?'") +
                on_channel("newbie", "Bran tells the newbies 'Walk with the direction buttons.'") +
                on_channel("tells", "Aldric tells you 'Hello, %s.'" % name))
    if word == "beacon":
        return (line("A beacon flares over the temple.") + tag("config", "main_window flash") +
                tag("config", "popup_buttons flash"))
    if word == "mapon":
        return tag("config", "automap enable")
    if word == "mapoff":
        return tag("config", "automap disable")
    return None
