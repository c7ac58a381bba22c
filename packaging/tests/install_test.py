#!/usr/bin/env python3
"""The installed tree and the Debian packages, as a user and another program meet them.

CTest passes BUILD_DIR (a built tree), CONSUMER_SOURCE (a tiny program using the
library), COMPLETION, LIBDIR, UDEV_RULE, UDEV_RULES_DIR, KESTRUM_USB_VENDOR_ID, VERSION and
QT_MAJOR (the Qt the tree was built against).
"""

import gzip
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

BUILD = pathlib.Path(os.environ["BUILD_DIR"])
LIBDIR = os.environ["LIBDIR"]
VERSION = os.environ["VERSION"]
MAJOR = VERSION.split(".")[0]
UDEV_RULE = os.environ["UDEV_RULE"]
VENDOR = os.environ["KESTRUM_USB_VENDOR_ID"]
QT_MAJOR = os.environ["QT_MAJOR"]


def run(*command, **options):
    result = subprocess.run([str(word) for word in command], capture_output=True, encoding="utf-8", timeout=300,
                            **options)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(map(str, command)), result.returncode,
                                                        result.stdout, result.stderr))
    return result.stdout


def dynamic_section(path):
    return run("readelf", "-d", path)


class InstalledFilesChecks:
    """What every install must hold, under `self.prefix` inside `self.root`, all in `self.scratch`."""

    @classmethod
    def make_scratch(cls, name, prefix):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix=name))
        cls.root = cls.scratch / "root"
        cls.prefix = prefix

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def path(self, relative):
        return self.root / self.prefix.lstrip("/") / relative

    def test_library_has_its_soname(self):
        library = self.path(LIBDIR) / ("libveracomms.so." + VERSION)
        self.assertTrue(library.is_file())
        self.assertIn("Library soname: [libveracomms.so.%s]" % MAJOR, dynamic_section(library))
        self.assertEqual(os.readlink(self.path(LIBDIR) / ("libveracomms.so." + MAJOR)), library.name)

    def test_desktop_entry_passes_no_urls(self):
        entry = self.path("share/applications/corvanta.desktop").read_text()
        self.assertIn("\nExec=corvanta\n", entry)
        self.assertTrue(self.path("share/icons/hicolor/scalable/apps/corvanta.svg").is_file())
        if shutil.which("desktop-file-validate"):
            run("desktop-file-validate", self.path("share/applications/corvanta.desktop"))

    def test_metainfo_is_valid(self):
        metainfo = self.path("share/metainfo/com.kestrum.Corvanta.metainfo.xml")
        self.assertIn("<launchable type=\"desktop-id\">corvanta.desktop</launchable>", metainfo.read_text())
        if shutil.which("appstreamcli"):
            run("appstreamcli", "validate", "--no-net", metainfo)

    def test_udev_rule_tags_the_vendors_printers(self):
        rule = self.path(os.environ["UDEV_RULES_DIR"]) / UDEV_RULE
        lines = [line for line in rule.read_text().splitlines() if line and not line.startswith("#")]
        self.assertEqual(lines, ['SUBSYSTEM=="usbmisc", KERNEL=="lp[0-9]*", ATTRS{idVendor}=="%s", TAG+="uaccess"'
                                 % VENDOR])

    def test_manual_pages(self):
        for name in ("corvanta", "corvanta-cli", "printersim"):
            with self.subTest(name=name):
                page = gzip.decompress(self.path("share/man/man1/%s.1.gz" % name).read_bytes()).decode()
                self.assertTrue(page.startswith(".TH %s 1 " % name.upper()), page[:80])
                if shutil.which("groff"):
                    warnings = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=page,
                                              capture_output=True, encoding="utf-8").stderr
                    self.assertEqual(warnings, "")
        # The tool's page is written from its --help: every command has a section.
        page = gzip.decompress(self.path("share/man/man1/corvanta-cli.1.gz").read_bytes()).decode()
        for command in ("list", "doctor", "status"):
            self.assertIn("\n.SS %s\n" % command, page)
        self.assertIn(UDEV_RULE, page)

    def test_bash_completes_the_commands(self):
        completion = self.path("share/bash-completion/completions/corvanta-cli")
        self.assertTrue(completion.is_file())
        if not pathlib.Path("/usr/share/bash-completion/bash_completion").is_file():
            self.skipTest("bash-completion is not installed")
        script = ("source /usr/share/bash-completion/bash_completion; source %s; "
                  "COMP_WORDS=(corvanta-cli --ip 10.0.0.7 do); COMP_CWORD=3; COMP_LINE='corvanta-cli --ip 10.0.0.7 do';"
                  "COMP_POINT=${#COMP_LINE}; _corvanta_cli corvanta-cli do 10.0.0.7; echo \"${COMPREPLY[@]}\"" % completion)
        environment = dict(os.environ, PATH="%s:%s" % (self.path("bin"), os.environ["PATH"]),
                           LD_LIBRARY_PATH=str(self.path(LIBDIR)))
        self.assertEqual(run("bash", "-c", script, env=environment).split(), ["doctor"])


class InstallTreeTest(InstalledFilesChecks, unittest.TestCase):
    """cmake --install into a folder of its own, then programs and another project use it."""

    @classmethod
    def setUpClass(cls):
        cls.make_scratch("corvanta-install-", "/")
        run("cmake", "--install", BUILD, "--prefix", cls.root)

    def test_programs_find_the_installed_library(self):
        # No library path from outside: the run path leads to the installed library.
        environment = {key: value for key, value in os.environ.items() if key != "LD_LIBRARY_PATH"}
        self.assertEqual(run(self.path("bin/corvanta-cli"), "--version", env=environment),
                         "corvanta-cli %s\n" % VERSION)
        for program in ("corvanta", "corvanta-cli", "printersim"):
            with self.subTest(program=program):
                [found] = [line.split()[2] for line in run("ldd", self.path("bin") / program, env=environment)
                           .splitlines() if line.split()[0] == "libveracomms.so." + MAJOR]
                self.assertEqual(pathlib.Path(found).resolve().parent, self.path(LIBDIR).resolve())

    def test_another_project_builds_against_it(self):
        consumer = self.scratch / "consumer"
        run("cmake", "-S", os.environ["CONSUMER_SOURCE"], "-B", consumer, "-DCMAKE_PREFIX_PATH=%s" % self.root,
            "-DCMAKE_BUILD_TYPE=Release")
        run("cmake", "--build", consumer)
        # One printer of the vendor attached, with no driver bound.
        tree = self.scratch / "sysfs"
        (tree / "devices" / "1-1").mkdir(parents=True)
        (tree / "devices" / "1-1" / "idVendor").write_text(VENDOR + "\n")
        (tree / "bus" / "usb" / "devices").mkdir(parents=True)
        (tree / "bus" / "usb" / "devices" / "1-1").symlink_to("../../../devices/1-1")
        environment = dict(os.environ, VERACOMMS_SYSFS_ROOT=str(tree), VERACOMMS_DEV_ROOT=str(tree))
        self.assertEqual(run(consumer / "consumer", env=environment), "0 usable, 1 attached\n")

        # The pkg-config file serves builds without CMake.
        pkgconfig = dict(os.environ, PKG_CONFIG_PATH=str(self.path(LIBDIR) / "pkgconfig"))
        flags = run("pkg-config", "--cflags", "--libs", "veracomms", env=pkgconfig).split()
        self.assertIn("-I%s" % self.path("include"), flags)
        program = self.scratch / "pkg-config-consumer"
        run("g++", "-std=c++17", pathlib.Path(os.environ["CONSUMER_SOURCE"]) / "main.cpp", "-o", program, *flags)
        self.assertEqual(run(program, env=dict(environment, LD_LIBRARY_PATH=str(self.path(LIBDIR)))),
                         "0 usable, 1 attached\n")


class DebianPackageTest(InstalledFilesChecks, unittest.TestCase):
    """cpack builds the two packages; their contents are unpacked into a scratch root."""

    @classmethod
    def setUpClass(cls):
        cls.make_scratch("corvanta-deb-", "/usr")
        run("cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", cls.scratch / "packages")
        cls.packages = {path.name.split("_")[0]: path for path in (cls.scratch / "packages").glob("*.deb")}
        for package in cls.packages.values():
            run("dpkg-deb", "-x", package, cls.root)

    def contents(self, package):
        return {line.split()[5].lstrip(".") for line in run("dpkg-deb", "-c", self.packages[package]).splitlines()}

    def test_the_two_packages_split_runtime_and_development(self):
        self.assertEqual(sorted(self.packages), ["corvanta", "libveracomms-dev"])
        lib = "/usr/" + LIBDIR
        runtime = self.contents("corvanta")
        for path in ("/usr/bin/corvanta", "/usr/bin/corvanta-cli", "/usr/bin/printersim",
                     lib + "/libveracomms.so." + VERSION, lib + "/libveracomms.so." + MAJOR,
                     "/usr/share/doc/corvanta/copyright"):
            self.assertIn(path, runtime)
        development = self.contents("libveracomms-dev")
        for path in ("/usr/include/veracomms/veracomms.h", lib + "/libveracomms.so", lib + "/pkgconfig/veracomms.pc",
                     lib + "/cmake/veracomms/veracommsConfig.cmake", "/usr/share/doc/libveracomms-dev/copyright"):
            self.assertIn(path, development)
        self.assertFalse(runtime & {path for path in development if not path.endswith("/")})

    def test_dependencies_come_from_the_linked_libraries(self):
        depends = run("dpkg-deb", "-f", self.packages["corvanta"], "Depends")
        for library in ("libc6", "libqt%swidgets%s" % (QT_MAJOR, QT_MAJOR), "libpugixml1v5"):
            self.assertIn(library, depends)
        self.assertIn("corvanta (= %s)" % VERSION, run("dpkg-deb", "-f", self.packages["libveracomms-dev"], "Depends"))

    def test_binaries_are_stripped(self):
        for binary in ("usr/bin/corvanta", "usr/bin/corvanta-cli", "usr/%s/libveracomms.so.%s" % (LIBDIR, VERSION)):
            with self.subTest(binary=binary):
                self.assertNotIn(" .symtab ", run("readelf", "-S", "-W", self.root / binary))

    def test_pkg_config_file_names_the_system_prefix(self):
        self.assertIn("prefix=/usr\n", (self.path(LIBDIR) / "pkgconfig" / "veracomms.pc").read_text())

    def test_the_unpacked_tool_runs(self):
        environment = dict(os.environ, LD_LIBRARY_PATH=str(self.path(LIBDIR)))
        self.assertEqual(run(self.path("bin/corvanta-cli"), "--version", env=environment),
                         "corvanta-cli %s\n" % VERSION)

    def test_lintian_finds_no_errors(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed (scripts/bootstrap installs it)")
        run("lintian", "--fail-on", "error", *self.packages.values())


if __name__ == "__main__":
    unittest.main()
