"""A small walkable world for the practice game: a few areas of rooms of several sector
types, roads and trails, walls, a gate, a locked door, a diagonal passage, a tower with
stairs, and a training dummy to fight.  As the player walks it sends what the client's
map shows: "map" (the 11 by 11 rooms around the player), "dirs" (the exits) and
"areaname"; "walkfail" when a step runs into a wall; "combat" and "ncombat" around a
fight, and the training dummy's health as the enemy's ("enemyhp") while it lasts.
Deterministic: the same steps always give the same bytes.
"""

# Room marks, as the map text carries them.
STAR, ROAD, TRAIL, UP_MARK, DOWN_MARK = 1, 2, 4, 8, 16

# Link kinds between rooms.
OPEN, GATE, LOCKED, WALL = 0, 2, 3, 4

# Direction: (dx, dy, slide letter, walkfail number, exits bit).  Up and down change the
# level and zoom instead of sliding.
DIRECTIONS = {
    "north": (0, -1, "A", 0, 1),
    "east": (1, 0, "B", 1, 4),
    "south": (0, 1, "C", 2, 16),
    "west": (-1, 0, "D", 3, 64),
    "northeast": (1, -1, "E", 4, 2),
    "southeast": (1, 1, "F", 5, 8),
    "southwest": (-1, 1, "G", 6, 32),
    "northwest": (-1, -1, "H", 7, 128),
}
ALIASES = {
    "n": "north", "e": "east", "s": "south", "w": "west",
    "ne": "northeast", "se": "southeast", "sw": "southwest", "nw": "northwest",
    "neast": "northeast", "seast": "southeast", "swest": "southwest", "nwest": "northwest",
    "u": "up", "d": "down",
}

HELP = [
    "  north, east, south, west, northeast, ... (n, e, ne, ...)   walk",
    "  up, down        climb the tower stairs",
    "  where           the room you are in",
    "  fight, hit, flee   try the training dummy in the Practice Yard",
]


# The hits that fell the training dummy, and its name as the enemy bar shows it.
DUMMY_HITS = 3
DUMMY_NAME = "the training dummy"


class Room:
    def __init__(self, name, area, sector, marks=0, seed=1):
        self.name = name
        self.area = area
        self.sector = sector
        self.marks = marks
        self.seed = seed


def build_world():
    """Rooms by (x, y, level); links by the pair of rooms they join."""
    rooms = {}
    seed = [0]

    def add(x, y, name, area, sector, marks=0, level=0):
        seed[0] = seed[0] % 60 + 1
        rooms[(x, y, level)] = Room(name, area, sector, marks, seed[0])

    # Morvane Town: streets around the temple, in grey stone, with roads.
    town = "Morvane Town"
    add(0, 0, "The Temple Square", town, 1, STAR | ROAD)
    add(0, -1, "North Street", town, 1, ROAD)
    add(0, 1, "South Street", town, 1, ROAD)
    add(-1, 0, "West Street", town, 1, ROAD)
    add(1, 0, "East Street", town, 1, ROAD)
    add(-1, -1, "The Watchtower", town, 11, UP_MARK)
    add(1, -1, "The Practice Yard", town, 26)
    add(-1, 1, "The Old Well", town, 10, DOWN_MARK)
    add(1, 1, "The Market", town, 28)
    add(0, -2, "The Sealed Vault", town, 22)
    # The East Road out of the town gate, then fields.
    road = "The East Road"
    for x in range(2, 6):
        add(x, 0, "The East Road", road, 2, ROAD)
    add(3, 1, "A Wheat Field", road, 9, TRAIL)
    add(4, 1, "A Wheat Field", road, 12)
    # The Greenwood, north-east of the road, reached by a diagonal path.
    wood = "The Greenwood"
    for x in range(3, 7):
        for y in range(-3, 0):
            add(x, y, "Deep in the Greenwood" if y < -1 else "The Greenwood's Edge", wood,
                5 if (x + y) % 2 else 4, TRAIL if x == 3 or y == -2 else 0)
    # Lake Tessel, south of the town: a sandy shore and water that cannot be walked.
    lake = "Lake Tessel"
    for x in range(-2, 2):
        add(x, 2, "The Lake Shore", lake, 16)
        add(x, 3, "Lake Tessel", lake, 19)
    # Up the watchtower and down the well.
    add(-1, -1, "The Top of the Watchtower", "The Watchtower", 10, DOWN_MARK, level=1)
    add(-1, 1, "A Dark Cistern", "Under the Well", 21, UP_MARK, level=-1)

    links = {}

    def join(a, b, kind=OPEN):
        links[frozenset((a, b))] = kind

    def street(a, b):
        join((a[0], a[1], 0), (b[0], b[1], 0))

    for other in [(0, -1), (0, 1), (-1, 0), (1, 0)]:
        street((0, 0), other)
    street((-1, 0), (-1, -1))
    street((1, 0), (1, -1))
    street((-1, 0), (-1, 1))
    street((0, 1), (1, 1))
    join((0, -1, 0), (0, -2, 0), LOCKED)
    join((1, 0, 0), (2, 0, 0), GATE)
    for x in range(2, 5):
        street((x, 0), (x + 1, 0))
    street((3, 0), (3, 1))
    street((3, 1), (4, 1))
    # The diagonal path from the road into the wood.
    street((2, 0), (3, -1))
    for x in range(3, 7):
        for y in range(-3, 0):
            if x < 6:
                street((x, y), (x + 1, y))
            if y < -1:
                street((x, y), (x, y + 1))
    for x in range(-2, 2):
        if x < 1:
            street((x, 2), (x + 1, 2))
    street((0, 1), (0, 2))
    return rooms, links


class PracticeWorld:
    def __init__(self):
        self.rooms, self.links = build_world()
        self.x, self.y, self.level = 0, 0, 0
        self.fighting = False
        self.dummy_hits = 0

    # What the map shows.

    def link_kind(self, a, b):
        """The kind of the border between two rooms: a link of the world, else a wall
        where two rooms touch without one, else nothing."""
        kind = self.links.get(frozenset((a, b)))
        if kind is not None:
            return kind
        return WALL if a in self.rooms and b in self.rooms else OPEN

    def can_walk(self, a, b):
        return a in self.rooms and b in self.rooms and self.links.get(frozenset((a, b))) in (OPEN, GATE)

    def exits_mask(self):
        here = (self.x, self.y, self.level)
        mask = 0
        for dx, dy, _, _, bit in DIRECTIONS.values():
            if self.can_walk(here, (self.x + dx, self.y + dy, self.level)):
                mask |= bit
        if (self.x, self.y, self.level + 1) in self.rooms:
            mask |= 256
        if (self.x, self.y, self.level - 1) in self.rooms:
            mask |= 512
        return mask

    def map_text(self, slide, zoom=""):
        """The server's map format: a slide letter, five sections of lines, a zoom letter."""
        def room_at(cx, cy):
            # Cell (cx, cy) of the 23 by 23 grid; the player's room is cell (11, 11).
            return (self.x + (cx - 11) // 2, self.y + (cy - 11) // 2, self.level)

        def ch(value):
            return chr(64 + value)

        out = [slide]
        # Section 1: the borders between a room and the one below it.
        for cy in range(0, 23, 2):
            out.append("".join(ch(self.link_kind(room_at(cx, cy - 1), room_at(cx, cy + 1)))
                               for cx in range(1, 23, 2)) + "\n")
        # Section 2: the borders between a room and the one to its right.
        for cy in range(1, 23, 2):
            out.append("".join(ch(self.link_kind(room_at(cx - 1, cy), room_at(cx + 1, cy)))
                               for cx in range(0, 23, 2)) + "\n")
        # Sections 2a and 2b: diagonal passages through the corners (4: none).
        for which in (0, 1):
            for cy in range(0, 23, 2):
                row = ""
                for cx in range(0, 23, 2):
                    if which == 0:
                        a, b = room_at(cx - 1, cy - 1), room_at(cx + 1, cy + 1)
                    else:
                        a, b = room_at(cx + 1, cy - 1), room_at(cx - 1, cy + 1)
                    row += ch(OPEN if frozenset((a, b)) in self.links else 4)
                out.append(row + "\n")
        # Section 3: the rooms, four characters each.
        for cy in range(1, 23, 2):
            row = ""
            for cx in range(1, 23, 2):
                room = self.rooms.get(room_at(cx, cy))
                if room:
                    row += ch(room.sector) + ch(room.marks) + ch(room.seed) + "@"
                else:
                    row += "@@@@"
            out.append(row + "\n")
        return "".join(out) + zoom

    def dirs_data(self):
        mask = self.exits_mask()
        return "on %s%s" % (chr(65 + (mask >> 5)), chr(65 + (mask & 31)))

    def here(self):
        return self.rooms[(self.x, self.y, self.level)]

    def arrive(self, tag, line, slide="@", zoom=""):
        """What the player gets on entering a room: the map, exits, area and its name."""
        room = self.here()
        return (tag("map", self.map_text(slide, zoom)) + tag("dirs", self.dirs_data()) +
                tag("areaname", room.area) + line(room.name))

    # Commands.

    def command(self, word, rest, tag, line):
        """The reply to a command of the world, or None when the word is not one."""
        word = ALIASES.get(word, word)
        if word in DIRECTIONS:
            return self.walk(word, tag, line)
        if word in ("up", "down"):
            return self.climb(word, tag, line)
        if word == "where":
            return line(self.here().name) + line("Area: " + self.here().area)
        if word == "fight" or (word == "kill" and rest.strip().lower() in ("dummy", "training dummy")):
            return self.fight(tag, line)
        if word == "hit":
            return self.hit(tag, line)
        if word == "flee":
            if not self.fighting:
                return line("You are not fighting anything.")
            self.fighting = False
            return tag("ncombat") + line("You back away from the training dummy.")
        return None

    def walk(self, word, tag, line):
        dx, dy, slide, failed, _ = DIRECTIONS[word]
        if self.fighting:
            return line("You are fighting!  Type 'flee' to get away.")
        here = (self.x, self.y, self.level)
        there = (self.x + dx, self.y + dy, self.level)
        if not self.can_walk(here, there):
            kind = self.links.get(frozenset((here, there)))
            why = "The door is locked." if kind == LOCKED else "Alas, you cannot go that way."
            return tag("walkfail", str(failed)) + line(why)
        self.x, self.y = there[0], there[1]
        return self.arrive(tag, line, slide)

    def climb(self, word, tag, line):
        step = 1 if word == "up" else -1
        if (self.x, self.y, self.level + step) not in self.rooms:
            return line("You cannot go %s here." % word)
        self.level += step
        return self.arrive(tag, line, "@", "A" if step > 0 else "B")

    def fight(self, tag, line):
        if (self.x, self.y, self.level) != (1, -1, 0):
            return line("There is nothing to fight here; the training dummy is in the Practice Yard, "
                        "east of the temple and then north.")
        if self.fighting:
            return line("You are already fighting!")
        self.fighting = True
        self.dummy_hits = 0
        return (tag("combat") + self.dummy_health(tag) +
                line("You square up to the training dummy.  Type 'hit' to strike."))

    def dummy_health(self, tag):
        # As a fight's enemy: its health in per cent and its name ("ncombat" clears it).
        left = 100 * (DUMMY_HITS - self.dummy_hits) // DUMMY_HITS
        return tag("enemyhp", "%d %s" % (left, DUMMY_NAME))

    def hit(self, tag, line):
        if not self.fighting:
            return line("You are not fighting anything.")
        self.dummy_hits += 1
        if self.dummy_hits < DUMMY_HITS:
            return self.dummy_health(tag) + line("You hit the training dummy.  It wobbles.")
        self.fighting = False
        return tag("ncombat") + line("The training dummy falls over.  You win!")
