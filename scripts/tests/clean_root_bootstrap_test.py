"""scripts/bootstrap is enough for the Windows stage on a fresh Debian system.

In a minimal Debian root of the machine's release (packaging/tests/debian_root.py makes it with
debootstrap and caches it, and the packages apt downloads, under ~/.cache/corvanta), this runs the
tree's scripts/bootstrap, then scripts/build-windows-sodium, then the program list check
(bootstrap_programs_test.py) inside the root: there every program a script calls must be one that
bootstrap installed, as nothing else is. The root is a copy in a temporary folder, removed after.

It downloads about 500 MB the first time and takes some minutes, so it is not part of the usual
runs: configure with -DCORVANTA_CLEAN_ROOT_BOOTSTRAP_TEST=ON and run `ctest -L clean_root_bootstrap`.
"""

import pathlib
import shutil
import sys
import tempfile
import time
import unittest

TREE = pathlib.Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True  # no __pycache__ folders in the source tree
sys.path.insert(0, str(TREE / "packaging" / "tests"))
sys.path.insert(0, str(TREE / "scripts" / "tests"))

import debian_root  # noqa: E402
from bootstrap_programs_test import bootstrap_packages  # noqa: E402

# The machine's own certificate authorities: where the network passes through a proxy that
# presents its own certificate, a fresh machine of this place trusts it as this one does.
LOCAL_AUTHORITIES = pathlib.Path("/usr/local/share/ca-certificates")


class CleanRootBootstrapTest(unittest.TestCase):
    def setUp(self):
        reason = debian_root.missing_requirements()
        if reason:
            self.skipTest(reason)
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="clean-root-bootstrap-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        try:
            self.root = debian_root.Root(self.work / "root")
            started = time.monotonic()
            self.root.fetch(*sorted(bootstrap_packages()))
            print("packages in the cache after %.0f s" % (time.monotonic() - started), flush=True)
        except debian_root.Unavailable as unavailable:
            self.skipTest(str(unavailable))
        tree = self.root.path / "tree"
        for folder in ("scripts", ".ci"):
            shutil.copytree(TREE / folder, tree / folder, ignore=shutil.ignore_patterns("__pycache__"))
        (tree / "cmake").mkdir()
        for template in (TREE / "cmake").glob("*.in"):
            shutil.copy2(template, tree / "cmake" / template.name)
        if LOCAL_AUTHORITIES.is_dir():
            shutil.copytree(LOCAL_AUTHORITIES, self.root.path / LOCAL_AUTHORITIES.relative_to("/"),
                            dirs_exist_ok=True)

    def in_root(self, script, timeout):
        started = time.monotonic()
        output = self.root.run("sh", "-c", "cd /tree && " + script, timeout=timeout)
        print("%s: %.0f s" % (script, time.monotonic() - started), flush=True)
        return output

    def test_bootstrap_then_windows_libsodium(self):
        before = self.root.installed()
        self.in_root("scripts/bootstrap", timeout=1800)
        added = self.root.installed() - before
        print("bootstrap installed %d packages" % len(added), flush=True)
        self.assertLessEqual(bootstrap_packages(), self.root.installed())

        prefix = self.in_root("scripts/build-windows-sodium", timeout=1200).strip().splitlines()[-1]
        library = self.root.path / prefix.lstrip("/") / "lib" / "libsodium.a"
        self.assertTrue(library.is_file(), "no %s after the cross-build" % library)
        with open(library, "rb") as archive:
            self.assertEqual(b"!<arch>\n", archive.read(8))

        self.in_root("python3 scripts/tests/bootstrap_programs_test.py", timeout=300)


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
