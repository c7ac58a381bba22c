#!/usr/bin/env python3
"""What the shared library exports: its public header's API and nothing else.

CTest passes LIBRARY (the built shared library), FRAMING (the static library of
framing code that programs running the simulated printer link beside the shared
one), SYMBOLS (the Debian symbols template of the library's package) and
PRIVATE_HEADERS (the folder of the library's own headers).
"""

import os
import pathlib
import re
import struct
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # tests write only into their own scratch folders

LIBRARY = os.environ["LIBRARY"]
FRAMING = os.environ["FRAMING"]
SYMBOLS = pathlib.Path(os.environ["SYMBOLS"])
PRIVATE_HEADERS = pathlib.Path(os.environ["PRIVATE_HEADERS"])


def run(*command):
    return subprocess.run(command, capture_output=True, encoding="utf-8", check=True).stdout


def demangled(names):
    return run("c++filt", *names).splitlines() if names else []


def defined_names(*nm_options_and_file):
    """Mangled names of the symbols nm lists as defined, without duplicates."""
    names = set()
    for line in run("nm", "--defined-only", *nm_options_and_file).splitlines():
        fields = line.split()
        # "address type name"; archives add "member.o:" headers and blank lines.
        if len(fields) == 3:
            names.add(fields[2])
    return sorted(names)


def exported():
    return defined_names("-D", LIBRARY)


def private_classes():
    """Every class and struct the library's own headers define at namespace level."""
    pattern = re.compile(r"^(?:class|struct)\s+(\w+)\b(?!::)[^;]*$", re.MULTILINE)
    return {name for header in PRIVATE_HEADERS.glob("*.h") for name in pattern.findall(header.read_text())}


class ExportsTest(unittest.TestCase):
    def test_every_export_is_in_the_namespace_and_names_no_private_class(self):
        names = demangled(exported())
        self.assertTrue(names, "nm lists nothing in " + LIBRARY)
        outside = [name for name in names if not re.match(r"^((typeinfo|typeinfo name|vtable) for )?Kestrum::", name)]
        self.assertEqual(outside, [], "exported outside namespace Kestrum")
        classes = private_classes()
        # The headers' own examples must be found, or the check below checks nothing.
        self.assertLessEqual({"Session", "EthernetSession", "UsbSession", "Crc32", "XmlVectorWriter"}, classes)
        for name in sorted(classes):
            with self.subTest(private_class=name):
                self.assertEqual([export for export in names if re.search(r"\bKestrum::%s\b" % name, export)], [])

    def test_exports_are_what_the_symbols_file_lists(self):
        if struct.calcsize("P") != 8:
            self.skipTest("the symbols file spells std::size_t and std::uint64_t as a 64-bit system does")
        listed = re.findall(r'^ \(c\+\+\)"(.*)@Base" \S+$', SYMBOLS.read_text(), re.MULTILINE)
        self.assertEqual(len(listed), len(set(listed)), "a symbol listed twice")
        names = set(demangled(exported()))
        self.assertEqual(sorted(names - set(listed)), [], "exported but not in %s" % SYMBOLS.name)
        self.assertEqual(sorted(set(listed) - names), [], "in %s but not exported" % SYMBOLS.name)

    def test_framing_code_linked_beside_the_library_defines_nothing_it_exports(self):
        # A program holding both would otherwise take that symbol from one copy or
        # the other depending on the link order, and the library's calls would go
        # to the program's copy.
        framing = defined_names("--extern-only", FRAMING)
        self.assertTrue(framing, "nm lists nothing in " + FRAMING)
        self.assertEqual(demangled(sorted(set(framing) & set(exported()))), [])


if __name__ == "__main__":
    unittest.main()
