#!/usr/bin/env python3
"""The Windows installer package as Windows Installer meets it: installed, used, upgraded and removed by
Wine's msiexec, each case in a Wine prefix of its own inside the test's temporary folder.

CTest passes MSI (the package), PROGRAM_FOLDER (the staged tree it was made from), VERSION, PACKAGED_TOOL
(corvanta-cli.exe when the package holds the tool, else empty), CMAKE, MAKE_MSI, PRODUCT and WIXL (to make
the next release's package from the same staged tree), WINE, WINESERVER and XVFB_RUN.
"""

import filecmp
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

MSI = pathlib.Path(os.environ["MSI"])
PROGRAM_FOLDER = pathlib.Path(os.environ["PROGRAM_FOLDER"])
VERSION = os.environ["VERSION"]
PACKAGED_TOOL = os.environ["PACKAGED_TOOL"]
WINE = os.environ["WINE"]
WINESERVER = os.environ["WINESERVER"]
PRODUCT_KEY = r"HKLM\Software\Kestrum\Corvanta"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"

# What a program needs beside it on a machine with nothing else installed; a test against the
# staged tree alone would not see one that the install rules forgot.
REQUIRED_FILES = [
    "corvanta.exe", "printersim.exe", "libveracomms.dll",
    "Qt5Core.dll", "Qt5Gui.dll", "Qt5Network.dll", "Qt5Widgets.dll",
    "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "imageformats/qjpeg.dll",
    "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "zlib1.dll",
    "licences/Corvanta.txt", "licences/Qt.txt", "licences/LGPL-3.txt",
] + ([PACKAGED_TOOL] if PACKAGED_TOOL else [])

scratch = None
pristine_prefix = None
started_prefixes = []


def run(*command, timeout=240, **options):
    result = subprocess.run([str(word) for word in command], capture_output=True, encoding="utf-8",
                            errors="replace", timeout=timeout, **options)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(map(str, command)), result.returncode,
                                                        result.stdout, result.stderr))
    return result.stdout


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class WinePrefix:
    """A Wine prefix with its own wine server; nothing Wine does leaves the scratch folder."""

    def __init__(self, path):
        self.path = path
        self.environment = dict(os.environ, WINEPREFIX=str(path), WINEARCH="win64", WINEDEBUG="-all",
                                HOME=str(scratch / "home"),
                                # Start menu entries would otherwise become desktop files in HOME.
                                WINEDLLOVERRIDES="winemenubuilder.exe=d")
        self.environment.pop("DISPLAY", None)
        self.program_folder = path / "drive_c" / "Program Files" / "Corvanta"

    def start(self):
        # One persistent server for the case: left to itself it exits after each program, and Wine's
        # services start again with the next one, seconds every time. The program that starts them
        # lends them its output for good, so they start here with none.
        quiet = dict(env=self.environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, timeout=120, check=True)
        subprocess.run([WINESERVER, "--persistent"], **quiet)
        subprocess.run([WINE, "wineboot"], **quiet)
        started_prefixes.append(self)

    def wine(self, *arguments, display=False, **options):
        command = [WINE, *arguments]
        if display:
            command = [os.environ["XVFB_RUN"], "-a", "-s", "-screen 0 1280x1024x24", *command]
        return run(*command, env=self.environment, **options)

    def msiexec(self, action, package):
        self.wine("msiexec", action, windows_path(package), "/qn")

    def registry_values(self, key, recursive=False):
        """The key's values as {subkey: {name: data}}; empty when the key does not exist."""
        result = subprocess.run([WINE, "reg", "query", key] + (["/s"] if recursive else []), capture_output=True,
                                encoding="utf-8", errors="replace", env=self.environment, timeout=120)
        values = {}
        current = None
        for line in result.stdout.splitlines():
            if line.startswith("HKEY_"):
                current = values.setdefault(line.strip(), {})
            elif current is not None and line.startswith("    "):
                fields = line.strip().split(None, 2)
                current[fields[0]] = fields[2] if len(fields) == 3 else ""
        return values

    def product_version_record(self):
        return {name: data for values in self.registry_values(PRODUCT_KEY).values()
                for name, data in values.items()}.get("Version")

    def installed_products(self):
        """DisplayVersion of every installed product named Corvanta."""
        return [values.get("DisplayVersion") for values in self.registry_values(UNINSTALL_KEY, True).values()
                if values.get("DisplayName") == "Corvanta"]

    def start_menu_shortcuts(self):
        # Windows puts a per-machine package's shortcut in the common Start menu; Wine in the user's.
        return list((self.path / "drive_c").glob("**/Start Menu/Programs/Corvanta.lnk"))

    def installed_files(self):
        if not self.program_folder.exists():
            return set()
        return {path.relative_to(self.program_folder).as_posix() for path in self.program_folder.rglob("*")
                if path.is_file()}

    def stop(self):
        subprocess.run([WINESERVER, "--kill"], env=self.environment, timeout=60)


def setUpModule():
    global scratch, pristine_prefix
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-msi-test-"))
    (scratch / "home").mkdir()
    # Booting a prefix takes half a minute; each case starts from a copy of one booted here.
    pristine_prefix = scratch / "pristine"
    prefix = WinePrefix(pristine_prefix)
    prefix.wine("wineboot", "--init", timeout=300)
    # The server writes the registry to the prefix when it exits.
    run(WINESERVER, "--wait", env=prefix.environment, timeout=120)


def tearDownModule():
    for prefix in started_prefixes:
        prefix.stop()
    shutil.rmtree(scratch, ignore_errors=True)


def prefix_copy(name):
    path = scratch / name
    shutil.copytree(pristine_prefix, path, symlinks=True)
    prefix = WinePrefix(path)
    prefix.start()
    return prefix


class InstalledPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = prefix_copy("installed")
        cls.prefix.msiexec("/i", MSI)

    def test_program_folder_holds_the_staged_tree_unchanged(self):
        staged = {path.relative_to(PROGRAM_FOLDER).as_posix() for path in PROGRAM_FOLDER.rglob("*") if path.is_file()}
        self.assertEqual(self.prefix.installed_files(), staged)
        for name in sorted(staged):
            with self.subTest(name):
                self.assertTrue(filecmp.cmp(PROGRAM_FOLDER / name, self.prefix.program_folder / name, shallow=False))

    def test_program_folder_holds_what_the_programs_load(self):
        installed = self.prefix.installed_files()
        for name in REQUIRED_FILES:
            with self.subTest(name):
                self.assertIn(name, installed)

    def test_registry_holds_the_installed_version(self):
        self.assertEqual(self.prefix.product_version_record(), VERSION)

    def test_start_menu_shortcut_starts_the_window(self):
        shortcuts = self.prefix.start_menu_shortcuts()
        self.assertEqual(len(shortcuts), 1, shortcuts)
        target = shortcuts[0].read_bytes().lower()
        self.assertTrue(b"corvanta\\corvanta.exe" in target or "corvanta\\corvanta.exe".encode("utf-16-le") in target)

    def test_installed_programs_start(self):
        cases = [("corvanta.exe", ["--version"], "corvanta %s\n" % VERSION),
                 ("printersim.exe", ["--help"], "Example: printersim")]
        if PACKAGED_TOOL:
            cases.append((PACKAGED_TOOL, ["--version"], "corvanta-cli %s (veracomms %s, " % (VERSION, VERSION)))
        for program, arguments, expected in cases:
            with self.subTest(program):
                output = self.prefix.wine(self.prefix.program_folder / program, *arguments, cwd=scratch)
                self.assertIn(expected, output)

    def test_window_shows_every_page_on_the_windows_platform(self):
        # The demo's tour connects to the simulated printer, saves every page and quits: the window
        # came up with the platform and style plugins from the program folder.
        pictures = scratch / "pictures"
        pictures.mkdir()
        self.prefix.wine(self.prefix.program_folder / "corvanta.exe", "--demo", "--screenshots",
                         windows_path(pictures), display=True, cwd=scratch, timeout=150)
        saved = sorted(path.name for path in pictures.glob("*.png"))
        self.assertTrue(any(name.startswith("00-connectTab-unconnected") for name in saved), saved)
        self.assertTrue(any(name.startswith("software-update-progress") for name in saved), saved)


class UpgradeAndRemovalTest(unittest.TestCase):
    def setUp(self):
        self.prefix = prefix_copy("upgraded")

    def next_release(self):
        """The same staged tree as the next release's package: what the self-update installs."""
        major, minor, patch = VERSION.split(".")
        version = "%s.%s.%d" % (major, minor, int(patch) + 1)
        package = scratch / "next" / MSI.name
        package.parent.mkdir()
        run(os.environ["CMAKE"], "-DSTAGE=%s" % PROGRAM_FOLDER, "-DPRODUCT=%s" % os.environ["PRODUCT"],
            "-DVERSION=%s" % version, "-DWIXL=%s" % os.environ["WIXL"], "-DOUTPUT=%s" % package,
            "-P", os.environ["MAKE_MSI"])
        return version, package

    def test_next_release_replaces_this_one_and_removal_leaves_nothing(self):
        self.prefix.msiexec("/i", MSI)
        self.assertEqual(self.prefix.installed_products(), [VERSION])

        version, package = self.next_release()
        self.prefix.msiexec("/i", package)
        self.assertEqual(self.prefix.installed_products(), [version])
        self.assertEqual(self.prefix.product_version_record(), version)
        self.assertIn("corvanta.exe", self.prefix.installed_files())

        self.prefix.msiexec("/x", package)
        self.assertEqual(self.prefix.installed_products(), [])
        self.assertEqual(self.prefix.installed_files(), set())
        self.assertIsNone(self.prefix.product_version_record())
        self.assertEqual(self.prefix.start_menu_shortcuts(), [])


if __name__ == "__main__":
    unittest.main()
