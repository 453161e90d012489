"""The practice game's status: the player's hit points, mana and movement, experience, a
group of three, an in-game clock that runs a day in under two and a half minutes, the
state icons, and fights that change the bars round by round.

Deterministic: a fight goes the same way every time; only the clock follows real time.
"""

import practice_game as game

# In-game minutes per real second: a day in 144 seconds.
MINUTES_PER_SECOND = 10
ROUND_SECONDS = 1.0

HELP = [
    "  kill rat        fight a big rat (the bars change each round)",
    "  rest            get your strength back",
    "  wield / remove  the sword (the first status icon)",
    "  sleep / wake    the second status icon",
    "  cast burning | shocking | sickening    a spell icon",
    "  uncast          end the spells",
]

SPELLS = {"burning": 2, "shocking": 3, "sickening": 4}

# What names the training dummy; "fight" alone means it too.
DUMMY = ("dummy", "training dummy")


class PracticeStatus:
    def __init__(self, name, now):
        self.name = name
        self.hp, self.max_hp = 120, 150
        self.mana, self.max_mana = 80, 100
        self.move, self.max_move = 90, 90
        self.xpp = 350
        # The player's companions: name, hp, max hp, mana, max mana, move, max move.
        self.companions = [["Brynn", 90, 110, 40, 60, 70, 80], ["Corwin", 60, 60, 0, 0, 50, 50]]
        self.icons = list("10000")
        self.minute = 330.0
        self.sent_minute = None
        self.last = now
        self.enemy = None
        self.next_round = None

    # Tags.
    def hp_tag(self):
        return game.tag("hp", "%d %d %d %d %d %d" % (self.hp, self.max_hp, self.mana, self.max_mana,
                                                     self.move, self.max_move))

    def xpp_tag(self):
        return game.tag("xpp", "%d" % self.xpp)

    def group_tag(self):
        rows = ["%d %d %d %d %d %d %s" % (self.hp, self.max_hp, self.mana, self.max_mana, self.move,
                                          self.max_move, self.name)]
        rows += ["%d %d %d %d %d %d %s" % tuple(c[1:] + c[:1]) for c in self.companions]
        return game.tag("group", "\n".join(rows))

    def sky_tag(self):
        minute = int(self.minute) % 1440
        hour, mins = divmod(minute, 60)
        clock = "%d:%02d %s" % ((hour + 11) % 12 + 1, mins, "am" if hour < 12 else "pm")
        # Outdoors, the sky visible, clear; plains.
        self.sent_minute = minute
        return game.tag("skystate", "110 1 %d %s" % (minute, clock))

    def icons_tag(self):
        return game.tag("icons", "".join(self.icons))

    def on_login(self):
        return self.hp_tag() + self.xpp_tag() + self.group_tag() + self.sky_tag() + self.icons_tag()

    # Time: the clock and the fight's rounds.
    def tick(self, now):
        out = b""
        self.minute += (now - self.last) * MINUTES_PER_SECOND
        self.last = now
        if int(self.minute) % 1440 != self.sent_minute:
            out += self.sky_tag()
        if self.enemy and now >= self.next_round:
            self.next_round = now + ROUND_SECONDS
            out += self.round()
        return out

    def round(self):
        name, health = self.enemy
        health = max(0, health - 25)
        self.hp = max(1, self.hp - 9)
        self.move = max(0, self.move - 3)
        self.companions[0][1] = max(1, self.companions[0][1] - 5)
        out = game.line("You hit %s.  It bites you." % name)
        if health == 0:
            self.enemy = None
            self.xpp += 150
            out += game.line(game.colour(33, "%s dies.  You gain experience." % name.capitalize()))
            if self.xpp >= 1000:
                self.xpp -= 1000
                out += game.line(game.colour(32, "You rise a level!"))
            out += self.hp_tag() + self.group_tag() + game.tag("enemyhp", "") + game.tag("ncombat")
            return out + self.xpp_tag()
        self.enemy = (name, health)
        return out + self.hp_tag() + game.tag("enemyhp", "%d %s" % (health, name)) + self.group_tag()

    # Commands: bytes to send, or None when the word is not one of these.
    def command(self, word, rest, now):
        rest = rest.strip().lower()
        if word in ("kill", "fight") and (rest in DUMMY or (word == "fight" and not rest)):
            # The training dummy belongs to the world: it stands in one room only.
            return None
        if word in ("kill", "fight"):
            if rest not in ("rat", "big rat"):
                return game.line("There is a big rat here; try 'kill rat'.")
            if self.enemy:
                return game.line("You are already fighting!")
            self.enemy = ("a big rat", 100)
            self.next_round = now + ROUND_SECONDS
            return game.line("You attack a big rat!") + game.tag("enemyhp", "100 a big rat")
        if word == "rest":
            if self.enemy:
                return game.line("Not while you are fighting!")
            self.hp, self.mana, self.move = self.max_hp, self.max_mana, self.max_move
            for c in self.companions:
                c[1], c[3], c[5] = c[2], c[4], c[6]
            return game.line("You rest and feel much better.") + self.hp_tag() + self.group_tag()
        toggles = {"wield": (0, "0", "You wield your sword."), "remove": (0, "1", "You put your sword away."),
                   "sleep": (1, "1", "You go to sleep."), "wake": (1, "0", "You wake up.")}
        if word in toggles:
            index, value, text = toggles[word]
            self.icons[index] = value
            return game.line(text) + self.icons_tag()
        if word == "cast":
            for spell, index in SPELLS.items():
                if rest.startswith(spell):
                    self.icons[index] = "1"
                    if self.mana >= 10:
                        self.mana -= 10
                    return game.line("You cast the spell.") + self.icons_tag() + self.hp_tag()
            return game.line("Cast what?  burning, shocking or sickening.")
        if word == "uncast":
            for index in SPELLS.values():
                self.icons[index] = "0"
            return game.line("Your spells end.") + self.icons_tag()
        return None
