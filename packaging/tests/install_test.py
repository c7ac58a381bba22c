#!/usr/bin/env python3
"""The installed tree and the Debian packages, as a user and another program meet them.

CTest passes BUILD_DIR (a built tree), CONSUMER_SOURCE (a tiny program using the
library), COMPLETION, LIBDIR, UDEV_RULE, UDEV_RULES_DIR, KESTRUM_USB_VENDOR_ID, VERSION,
QT_MAJOR (the Qt the tree was built against), SETUP_PAGE (the source that offers the
image formats), DEBIAN_BUILD_FLAGS and SELF_UPDATE (ON when the tree was configured so),
INSTALL_PREFIX and RUN_PATH (the installed programs' run path, empty under the system's
library folder).

CleanRootTest needs a tree configured for packaging (the ci preset), root, and a minimal
Debian root from debian_root.py's cache or, the first time, from debootstrap and the network.

When every test of a run is skipped, the exit status is 77, which CTest reports as a skip.
"""

import gzip
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # tests write only into their own scratch folders
import debian_root  # noqa: E402

BUILD = pathlib.Path(os.environ["BUILD_DIR"])
LIBDIR = os.environ["LIBDIR"]
VERSION = os.environ["VERSION"]
MAJOR = VERSION.split(".")[0]
# The tool names its own version and that of the library it loaded.
TOOL_VERSION = "corvanta-cli %s (veracomms %s, " % (VERSION, VERSION)
UDEV_RULE = os.environ["UDEV_RULE"]
VENDOR = os.environ["KESTRUM_USB_VENDOR_ID"]
QT_MAJOR = os.environ["QT_MAJOR"]
PACKAGING_BUILD = os.environ["DEBIAN_BUILD_FLAGS"] == "ON"
NOT_PACKAGING = "this tree is not configured for packaging: the ci preset builds the packages (README, Installing)"
LIBRARY_PACKAGE = "libveracomms" + MAJOR
SKIPPED = 77
# What the clean root needs besides the packages: to build a consumer, and to show the window
# and read its icon. The latter come after the packages, so they cannot bring what the packages need.
CONSUMER_TOOLS = ("g++", "cmake", "make", "pkg-config")
WINDOW_TOOLS = ("xvfb", "xauth", "x11-utils")


def run(*command, timeout=300, **options):
    result = subprocess.run([str(word) for word in command], capture_output=True, encoding="utf-8", timeout=timeout,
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
        # The rule's path as the install placed it, whatever prefix the tree was configured with.
        rule = self.install_prefix + "/" + os.environ["UDEV_RULES_DIR"] + "/" + UDEV_RULE
        self.assertTrue(self.path(os.environ["UDEV_RULES_DIR"] + "/" + UDEV_RULE).is_file())
        for name in ("corvanta", "corvanta-cli"):
            with self.subTest(name=name):
                page = gzip.decompress(self.path("share/man/man1/%s.1.gz" % name).read_bytes()).decode()
                self.assertIn("\n.I %s\n" % rule, page)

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
        cls.install_prefix = str(cls.root)
        run("cmake", "--install", BUILD, "--prefix", cls.root)

    def test_programs_find_the_installed_library(self):
        if not os.environ["RUN_PATH"]:
            self.skipTest("the tree is configured for the system's library folder (%s): its programs carry no run path"
                          % os.environ["INSTALL_PREFIX"])
        # No library path from outside: the run path leads to the installed library.
        environment = {key: value for key, value in os.environ.items() if key != "LD_LIBRARY_PATH"}
        self.assertTrue(run(self.path("bin/corvanta-cli"), "--version", env=environment)
                        .startswith(TOOL_VERSION))
        for program in ("corvanta", "corvanta-cli"):
            with self.subTest(program=program):
                [found] = [line.split()[2] for line in run("ldd", self.path("bin") / program, env=environment)
                           .splitlines() if line.split()[0] == "libveracomms.so." + MAJOR]
                self.assertEqual(pathlib.Path(found).resolve().parent, self.path(LIBDIR).resolve())
        # The simulated printer links the library's framing code into itself; it runs as installed too.
        with self.subTest(program="printersim"):
            self.assertIn("--port", run(self.path("bin/printersim"), "--help", env=environment))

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
        cls.install_prefix = "/usr"
        run("cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", cls.scratch / "packages")
        cls.packages = {path.name.split("_")[0]: path for path in (cls.scratch / "packages").glob("*.deb")}
        for package in cls.packages.values():
            run("dpkg-deb", "-x", package, cls.root)

    def contents(self, package):
        return {line.split()[5].lstrip(".") for line in run("dpkg-deb", "-c", self.packages[package]).splitlines()}

    def control_file(self, package, name):
        folder = self.scratch / "control" / package
        if not folder.is_dir():
            folder.parent.mkdir(exist_ok=True)
            run("dpkg-deb", "--control", self.packages[package], folder)
        path = folder / name
        return path.read_text() if path.is_file() else None

    def test_the_three_packages_split_programs_library_and_development(self):
        self.assertEqual(sorted(self.packages), ["corvanta", "libveracomms-dev", LIBRARY_PACKAGE])
        lib = "/usr/" + LIBDIR
        programs = self.contents("corvanta")
        for path in ("/usr/bin/corvanta", "/usr/bin/corvanta-cli", "/usr/bin/printersim",
                     "/usr/share/doc/corvanta/copyright"):
            self.assertIn(path, programs)
        library = self.contents(LIBRARY_PACKAGE)
        for path in (lib + "/libveracomms.so." + VERSION, lib + "/libveracomms.so." + MAJOR,
                     "/usr/share/doc/%s/copyright" % LIBRARY_PACKAGE):
            self.assertIn(path, library)
        development = self.contents("libveracomms-dev")
        for path in ("/usr/include/veracomms/veracomms.h", lib + "/libveracomms.so", lib + "/pkgconfig/veracomms.pc",
                     lib + "/cmake/veracomms/veracommsConfig.cmake", "/usr/share/doc/libveracomms-dev/copyright"):
            self.assertIn(path, development)
        files = {package: {path for path in self.contents(package) if not path.endswith("/")}
                 for package in self.packages}
        for first, second in (("corvanta", LIBRARY_PACKAGE), ("corvanta", "libveracomms-dev"),
                              (LIBRARY_PACKAGE, "libveracomms-dev")):
            with self.subTest(first=first, second=second):
                self.assertFalse(files[first] & files[second])
        self.assertFalse([path for path in programs if "libveracomms" in path])

    def test_dependencies(self):
        depends = run("dpkg-deb", "-f", self.packages["corvanta"], "Depends")
        # Linked libraries, the library's own package, and the Qt plugins the window
        # icon (SVG) and the Setup page's image formats (TIFF) are loaded through.
        for dependency in ("libc6", "libqt%swidgets%s" % (QT_MAJOR, QT_MAJOR), "libpugixml1v5",
                           "%s (= %s)" % (LIBRARY_PACKAGE, VERSION), "libqt%ssvg%s" % (QT_MAJOR, QT_MAJOR),
                           "qt%s-image-formats-plugins" % QT_MAJOR) + (("qt6-qpa-plugins",) if QT_MAJOR == "6" else ()):
            with self.subTest(dependency=dependency):
                self.assertIn(dependency, depends)
        self.assertEqual(run("dpkg-deb", "-f", self.packages["corvanta"], "Suggests").strip(), "usbutils")
        # Building against the library needs the library, not the programs and their Qt.
        development = run("dpkg-deb", "-f", self.packages["libveracomms-dev"], "Depends")
        self.assertIn("%s (= %s)" % (LIBRARY_PACKAGE, VERSION), development)
        self.assertNotIn("corvanta", development)
        library = run("dpkg-deb", "-f", self.packages[LIBRARY_PACKAGE], "Depends")
        self.assertNotIn("libqt", library)
        self.assertNotIn("corvanta", library)

    def test_the_library_names_its_package_for_programs_built_against_it(self):
        self.assertEqual(self.control_file(LIBRARY_PACKAGE, "shlibs"),
                         "libveracomms %s %s (>= %s)\n" % (MAJOR, LIBRARY_PACKAGE, VERSION))

    def test_the_library_lists_every_symbol_it_exports(self):
        symbols = self.control_file(LIBRARY_PACKAGE, "symbols")
        self.assertIsNotNone(symbols, "the library package has no symbols file")
        lines = symbols.splitlines()
        self.assertEqual(lines[0], "libveracomms.so.%s %s #MINVER#" % (MAJOR, LIBRARY_PACKAGE))
        self.assertIn("* Build-Depends-Package: libveracomms-dev", lines)
        # The package's own file names the symbols as the loader does, each with a release of this soname.
        entries = [line.split() for line in lines if line.startswith(" ")]
        self.assertTrue(all(len(entry) == 2 and entry[0].endswith("@Base") and entry[1].startswith(MAJOR + ".")
                            for entry in entries), entries)
        library = self.root / "usr" / LIBDIR / ("libveracomms.so." + VERSION)
        exported = {fields[2] for fields in map(str.split, run("nm", "-D", "--defined-only", library).splitlines())
                    if len(fields) == 3}
        self.assertEqual({entry[0][:-len("@Base")] for entry in entries}, exported)

    def test_ldconfig_runs_through_the_trigger_only(self):
        self.assertEqual(self.control_file(LIBRARY_PACKAGE, "triggers"), "activate-noawait ldconfig\n")
        for package in self.packages:
            for script in ("preinst", "postinst", "prerm", "postrm"):
                with self.subTest(package=package, script=script):
                    self.assertNotIn("ldconfig", self.control_file(package, script) or "")

    def test_binaries_are_stripped(self):
        for binary in ("usr/bin/corvanta", "usr/bin/corvanta-cli", "usr/%s/libveracomms.so.%s" % (LIBDIR, VERSION)):
            with self.subTest(binary=binary):
                self.assertNotIn(" .symtab ", run("readelf", "-S", "-W", self.root / binary))

    def test_pkg_config_file_names_the_system_prefix(self):
        self.assertIn("prefix=/usr\n", (self.path(LIBDIR) / "pkgconfig" / "veracomms.pc").read_text())

    def test_the_unpacked_tool_runs(self):
        environment = dict(os.environ, LD_LIBRARY_PATH=str(self.path(LIBDIR)))
        self.assertTrue(run(self.path("bin/corvanta-cli"), "--version", env=environment)
                        .startswith(TOOL_VERSION))

    def test_lintian_finds_no_errors(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed (scripts/bootstrap installs it)")
        report = run("lintian", "--pedantic", "--info", "--fail-on", "error", *self.packages.values())
        for tag in ("package-name-doesnt-match-sonames", "maintscript-calls-ldconfig", "desktop-entry-",
                    "appstream-metadata-"):
            with self.subTest(tag=tag):
                self.assertNotIn(tag, report)
        if not PACKAGING_BUILD:
            self.skipTest("lintian's hardening tags: " + NOT_PACKAGING)
        self.assertNotIn("hardening-", report)

    def test_packaged_as_a_distribution_builds_it(self):
        if not PACKAGING_BUILD:
            self.skipTest(NOT_PACKAGING)
        # The system's package manager updates the program, not the program itself.
        self.assertEqual(os.environ["SELF_UPDATE"], "OFF")
        # Debian's flags: immediate binding everywhere, and the programs call the
        # fortified functions (the library calls none that have a fortified form).
        for binary in ("usr/bin/corvanta", "usr/bin/corvanta-cli", "usr/bin/printersim",
                       "usr/%s/libveracomms.so.%s" % (LIBDIR, VERSION)):
            with self.subTest(binary=binary):
                self.assertRegex(dynamic_section(self.root / binary), r"\(FLAGS\)\s+BIND_NOW")
                if "/bin/" in binary:
                    self.assertRegex(run("readelf", "--dyn-syms", "-W", self.root / binary), r"__\w+_chk@")


def offered_image_patterns():
    """The file name patterns of the Setup page's image filter, as the user sees them."""
    source = pathlib.Path(os.environ["SETUP_PAGE"]).read_text()
    [patterns] = re.findall(r'tr\("Image files \(([^)]*)\)"\)', source)
    return patterns.split()


class CleanRootTest(unittest.TestCase):
    """The packages installed by apt into a minimal Debian root, with nothing but what they declare.

    The root and apt's downloads come from a cache outside the tree (debian_root.py); each
    run works on a copy of the root in a scratch folder of its own.
    """

    @classmethod
    def setUpClass(cls):
        if not PACKAGING_BUILD:
            raise unittest.SkipTest(NOT_PACKAGING)
        missing = debian_root.missing_requirements()
        if missing:
            raise unittest.SkipTest("no clean Debian root: " + missing)
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="clean-root-", dir=BUILD))
        try:
            cls.root = debian_root.Root(cls.scratch / "root")
            run("cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", cls.scratch / "cpack")
            packages = cls.root.path / "tmp" / "packages"
            packages.mkdir()
            cls.packages = {}
            for package in (cls.scratch / "cpack").glob("*.deb"):
                shutil.copy(package, packages)
                cls.packages[package.name.split("_")[0]] = "/tmp/packages/" + package.name
            # Everything the steps below install, so that they need no network.
            cls.root.fetch(*cls.packages.values(), *CONSUMER_TOOLS, *WINDOW_TOOLS)
        except debian_root.Unavailable as reason:
            shutil.rmtree(cls.scratch)
            raise unittest.SkipTest("no clean Debian root: %s" % reason)
        except BaseException:
            shutil.rmtree(cls.scratch)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def in_root(self, *command, timeout=900):
        return self.root.run(*command, timeout=timeout)

    def script(self, name, text):
        (self.root.path / "tmp" / name).write_text(text)
        return "/tmp/" + name

    def test_packages_in_a_clean_root(self):
        # In this order: each step shows what its packages alone bring.
        with self.subTest(step="the library and its development files build a consumer"):
            self.check_consumer_builds_with_the_library_only()
        with self.subTest(step="the programs install with what they declare"):
            self.root.install(self.packages[LIBRARY_PACKAGE], self.packages["corvanta"])
            self.assertTrue(self.in_root("corvanta-cli", "--version").startswith(TOOL_VERSION))
        with self.subTest(step="every image format the Setup page offers loads"):
            self.check_offered_images_load()
        with self.subTest(step="the window shows its icon"):
            self.check_window_icon()
        with self.subTest(step="the packages purge"):
            self.in_root("apt-get", "purge", "-y", "-q", "corvanta", "libveracomms-dev", LIBRARY_PACKAGE)
            self.assertFalse({"corvanta", "libveracomms-dev", LIBRARY_PACKAGE} & self.root.installed())
            self.assertNotIn("libveracomms.so", self.in_root("ldconfig", "-p"))

    def check_consumer_builds_with_the_library_only(self):
        self.root.install(self.packages[LIBRARY_PACKAGE], self.packages["libveracomms-dev"], *CONSUMER_TOOLS)
        installed = self.root.installed()
        self.assertNotIn("corvanta", installed)
        self.assertFalse([package for package in installed if package.startswith("libqt")])
        # dpkg's trigger ran ldconfig: the loader finds the library without a path.
        self.assertIn("libveracomms.so.%s " % MAJOR, self.in_root("ldconfig", "-p"))
        shutil.copytree(os.environ["CONSUMER_SOURCE"], self.root.path / "tmp" / "consumer")
        self.in_root("cmake", "-S", "/tmp/consumer", "-B", "/tmp/consumer/build", "-DCMAKE_BUILD_TYPE=Release")
        self.in_root("cmake", "--build", "/tmp/consumer/build")
        self.assertEqual(self.in_root("/tmp/consumer/build/consumer"), "0 usable, 0 attached\n")
        flags = self.in_root("pkg-config", "--cflags", "--libs", "veracomms").split()
        self.in_root("g++", "-std=c++17", "/tmp/consumer/main.cpp", "-o", "/tmp/pkg-config-consumer", *flags)
        self.assertEqual(self.in_root("/tmp/pkg-config-consumer"), "0 usable, 0 attached\n")

    def check_offered_images_load(self):
        if not shutil.which("convert") or "ImageMagick" not in run("convert", "-version"):
            self.skipTest("ImageMagick is not installed (scripts/bootstrap installs it): no sample images")
        patterns = offered_image_patterns()
        self.assertTrue(patterns)
        images = self.root.path / "tmp" / "images"
        images.mkdir()
        for pattern in patterns:
            with self.subTest(pattern=pattern):
                self.assertRegex(pattern, r"^\*\.[a-z]+$")
                run("convert", "-size", "64x40", "gradient:red-blue", images / ("sample" + pattern[1:]))
        # The tool decodes the image as the window does (QImage) and prints it on the simulator.
        script = self.script("print-images.sh", """set -eu
mkdir -p /tmp/cards
printersim --port 0 --output /tmp/cards > /tmp/printersim.log 2>&1 &
simulator=$!
trap 'kill $simulator' EXIT
for _ in $(seq 100); do
    port=$(sed -n 's/^TCP: .*:\\([0-9]*\\)$/\\1/p' /tmp/printersim.log)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { cat /tmp/printersim.log; exit 1; }
status=0
for image in /tmp/images/*; do
    if corvanta-cli --ip 127.0.0.1 --port "$port" print "$image" > /dev/null 2>/tmp/print.log; then
        echo "printed $image"
    else
        echo "refused $image: $(cat /tmp/print.log)"
        status=1
    fi
done
exit $status
""")
        result = self.root.attempt("sh", script, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(len(re.findall("^printed ", result.stdout, re.MULTILINE)), len(patterns), result.stdout)

    def check_window_icon(self):
        self.root.install(*WINDOW_TOOLS)
        script = self.script("window-icon.sh", """set -u
corvanta --demo > /tmp/window.log 2>&1 &
program=$!
for _ in $(seq 150); do
    for window in $(xwininfo -root -tree | awk '/"Corvanta / {print $1}'); do
        if xprop -id "$window" _NET_WM_ICON | grep -q '^_NET_WM_ICON(CARDINAL) = '; then
            xwininfo -id "$window" | sed -n 's/.*Window id: [^ ]* //p'
            kill $program
            exit 0
        fi
    done
    sleep 0.2
done
xwininfo -root -tree
for window in $(xwininfo -root -tree | awk '/"Corvanta / {print $1}'); do xprop -id "$window" _NET_WM_ICON; done
kill $program
cat /tmp/window.log
exit 1
""")
        shown = self.in_root("xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh", script)
        self.assertIn("demo mode, simulated printer", shown)


class CleanRootUnavailableTest(unittest.TestCase):
    """With no network, the clean-root test runs from the cache or says why it cannot: a skip, never a pass."""

    def setUp(self):
        if not PACKAGING_BUILD:
            self.skipTest(NOT_PACKAGING)
        missing = debian_root.missing_requirements()
        if missing:
            self.skipTest("no clean Debian root: " + missing)
        self.cache = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-cache-"))
        self.addCleanup(shutil.rmtree, self.cache)

    def offline_clean_root_test(self):
        # A network namespace of its own holds only a loopback device that is down.
        environment = dict(os.environ, CORVANTA_CACHE_DIR=str(self.cache))
        return subprocess.run(["unshare", "--net", sys.executable, __file__, "CleanRootTest"], env=environment,
                              capture_output=True, encoding="utf-8", timeout=600)

    def test_offline_without_the_cache(self):
        for cached, reason in ((False, "debootstrap could not make one"), (True, "are not all in the cache")):
            with self.subTest(root_cached=cached):
                if cached:
                    tarball = debian_root.cache_folder() / ("%s-minbase.tar" % debian_root.host_suite())
                    if not tarball.is_file():
                        self.skipTest("no Debian root in %s yet (the clean-root test makes it)" % tarball.parent)
                    (self.cache / "debian-root").mkdir(exist_ok=True)
                    debian_root.link_or_copy(tarball, self.cache / "debian-root" / tarball.name)
                result = self.offline_clean_root_test()
                self.assertEqual(result.returncode, SKIPPED, result.stdout + result.stderr)
                self.assertRegex(result.stdout, "SKIPPED .*CleanRootTest.*: no clean Debian root: .*" + reason)


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if len(result.skipped) >= result.testsRun:
        for test, reason in result.skipped:
            print("SKIPPED %s: %s" % (test, reason))
        sys.exit(SKIPPED)
