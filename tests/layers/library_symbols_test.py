#!/usr/bin/env python3
"""What each of the program's libraries takes from the others when linked, read from the
built archives with nm: a library uses no symbol that only a library it does not link (even
through others) defines, and holds no weak definition of a symbol that another library
defines for good. A weak stand-in of that kind lets a lower library read a value that a
higher one owns, the linker choosing the higher one's wherever both are linked: a
dependency upwards that no include shows.

    library_symbols_test.py LIBRARIES

LIBRARIES has a line for each library: its name, its archive (empty for a library of
headers only) and the targets it links, as "name|archive|link,link,...".
"""

import subprocess
import sys
import unittest

LIBRARIES = None

# nm's letters: defined for good, defined weakly; lower-case letters name local symbols,
# but for the undefined weak ones ("w", "v").
STRONG = set("ABCDGIRSTu")
WEAK = set("VW")
UNDEFINED = set("Uvw")


def read_libraries(path):
    libraries = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, archive, links = line.split("|")
            libraries[name] = (archive, [link for link in links.split(",") if link])
    return libraries


def symbols(archive):
    """The archive's symbols: (defined for good, defined weakly, undefined)."""
    listing = subprocess.run(["nm", "-P", archive], capture_output=True, text=True, check=True).stdout
    strong, weak, undefined = set(), set(), set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind in STRONG:
            strong.add(name)
        elif kind in WEAK:
            weak.add(name)
        elif kind in UNDEFINED:
            undefined.add(name)
    return strong, weak, undefined


def demangled(name):
    return subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip() or name


class LibrarySymbols(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.libraries = read_libraries(LIBRARIES)
        cls.symbols = {name: symbols(archive) for name, (archive, _) in cls.libraries.items() if archive}

    def linked(self, name):
        """The libraries a library links, through the others too, itself included."""
        seen, waiting = set(), [name]
        while waiting:
            library = waiting.pop()
            if library in seen or library not in self.libraries:
                continue
            seen.add(library)
            waiting.extend(self.libraries[library][1])
        return seen

    def test_the_libraries_are_read(self):
        self.assertIn("tessel_core", self.symbols)
        self.assertIn("tessel_frame", self.symbols)
        strong, _, _ = self.symbols["tessel_core"]
        self.assertTrue(strong, "nm listed nothing defined in tessel_core")

    def test_no_library_uses_a_symbol_of_one_it_does_not_link(self):
        faults = []
        for name, (_, _, undefined) in sorted(self.symbols.items()):
            linked = self.linked(name)
            within = set()
            for library in linked & set(self.symbols):
                strong, weak, _ = self.symbols[library]
                within |= strong | weak
            for other, (strong, weak, _) in sorted(self.symbols.items()):
                if other in linked:
                    continue
                for symbol in sorted((undefined - within) & (strong | weak)):
                    faults.append("%s uses %s, defined in %s, which %s does not link"
                                  % (name, demangled(symbol), other, name))
        self.assertEqual(faults, [])

    def test_no_library_stands_in_for_another_ones_symbol(self):
        faults = []
        for name, (_, weak, _) in sorted(self.symbols.items()):
            for other, (strong, _, _) in sorted(self.symbols.items()):
                if other == name:
                    continue
                for symbol in sorted(weak & strong):
                    faults.append("%s holds a weak %s, which %s defines" % (name, demangled(symbol), other))
        self.assertEqual(faults, [])


if __name__ == "__main__":
    LIBRARIES = sys.argv.pop(1)
    unittest.main()
