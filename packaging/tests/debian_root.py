"""A minimal Debian root of the machine's own release, to install packages into with apt.

debootstrap (minbase) makes the root once, while the network is there; it is kept as a
tarball in a cache folder outside every build tree (CORVANTA_CACHE_DIR, by default
~/.cache/corvanta), together with every package apt has downloaded into a copy of it.
A later run, a fresh clone's too, unpacks a copy and installs from the cache, with no
network unless it needs a package the cache does not hold yet.

When neither the cache nor the network can give what is asked, Unavailable says so and
what to do; the caller skips, never passes.

Commands run in a copy through chroot, in mount and process namespaces of their own: the
/proc they need vanishes with them, and nothing of the machine's is mounted inside.
"""

import contextlib
import fcntl
import os
import pathlib
import shutil
import subprocess
import tempfile

MIRROR = os.environ.get("DEBIAN_MIRROR", "http://deb.debian.org/debian")
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# apt's words for a download that did not happen, as opposed to a package that cannot be installed.
FETCH_FAILURES = ("Failed to fetch", "Unable to fetch", "Temporary failure resolving", "Could not resolve",
                  "Could not connect", "Connection failed", "Network is unreachable")


class Unavailable(Exception):
    """This machine cannot have the root or a package now; the text says why and what would help."""


def cache_folder():
    base = os.environ.get("CORVANTA_CACHE_DIR") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "corvanta")
    return pathlib.Path(base) / "debian-root"


def host_suite():
    """The release the packages were built on, and so the one they are meant for."""
    fields = dict(line.split("=", 1) for line in pathlib.Path("/etc/os-release").read_text().splitlines() if "=" in line)
    return fields.get("VERSION_CODENAME", "").strip('"')


def missing_requirements():
    """Why no root can be made or entered here, or None."""
    if os.geteuid() != 0:
        return "making and entering a Debian root (debootstrap, chroot) needs root"
    for tool in ("debootstrap", "unshare", "chroot", "tar"):
        if not shutil.which(tool):
            return "%s is not installed (scripts/bootstrap installs it)" % tool
    if not host_suite():
        return "/etc/os-release names no Debian release to make a root of"
    return None


@contextlib.contextmanager
def locked(folder):
    """One maker at a time: several checkouts may run their tests at once."""
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def run(command, timeout):
    return subprocess.run([str(word) for word in command], capture_output=True, encoding="utf-8", timeout=timeout)


def cached_tarball():
    """The root's tarball from the cache, made first if need be."""
    folder = cache_folder()
    suite = host_suite()
    tarball = folder / ("%s-minbase.tar" % suite)
    try:
        with locked(folder):
            if not tarball.is_file():
                make_tarball(suite, tarball)
    except OSError as error:
        raise Unavailable("the cache folder %s cannot be used (%s); CORVANTA_CACHE_DIR names another" % (folder, error))
    return tarball


def make_tarball(suite, tarball):
    work = pathlib.Path(tempfile.mkdtemp(prefix="making-", dir=tarball.parent))
    try:
        root = work / "root"
        result = run(["debootstrap", "--variant=minbase", suite, root, MIRROR], timeout=1800)
        if result.returncode != 0:
            raise Unavailable("no Debian root in the cache (%s) and debootstrap could not make one from %s (exit %d); "
                              "run the test once where that mirror is reachable (DEBIAN_MIRROR names another):\n%s"
                              % (tarball.parent, MIRROR, result.returncode, (result.stdout + result.stderr)[-800:]))
        # Installed already; apt keeps what the tests download apart.
        for package in (root / "var/cache/apt/archives").glob("*.deb"):
            package.unlink()
        result = run(["tar", "-C", root, "--numeric-owner", "-cf", work / "root.tar", "."], timeout=600)
        if result.returncode != 0:
            raise OSError("tar failed: " + result.stderr)
        os.replace(work / "root.tar", tarball)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


class Root:
    """A copy of the cached root in `folder`, which must not exist yet."""

    def __init__(self, folder):
        tarball = cached_tarball()
        self.path = pathlib.Path(folder)
        self.path.mkdir()
        result = run(["tar", "-C", self.path, "--numeric-owner", "-xpf", tarball], timeout=600)
        if result.returncode != 0:
            raise AssertionError("unpacking %s failed:\n%s" % (tarball, result.stderr))
        # A root thrown away after the test needs no fsync after every file dpkg writes.
        (self.path / "etc/dpkg/dpkg.cfg.d/unsafe-io").write_text("force-unsafe-io\n")
        self.archives = cache_folder() / "archives"
        self.archives.mkdir(exist_ok=True)

    def command(self, *command):
        environment = ["PATH=" + PATH, "HOME=/root", "LANG=C.UTF-8", "DEBIAN_FRONTEND=noninteractive"]
        # A shell stays the namespace's first process: signals to process 1 go
        # unheard unless it handles them, and xvfb-run waits for one. Killing
        # unshare (on a timeout) ends everything inside.
        return ["unshare", "--mount", "--pid", "--fork", "--kill-child", "--mount-proc=%s" % (self.path / "proc"),
                "chroot", str(self.path), "/usr/bin/env", "-i", *environment,
                "sh", "-c", '"$@"; status=$?; exit $status', "sh", *map(str, command)]

    def attempt(self, *command, timeout=900):
        return run(self.command(*command), timeout)

    def run(self, *command, timeout=900):
        result = self.attempt(*command, timeout=timeout)
        if result.returncode != 0:
            raise AssertionError("in the Debian root, %s failed (%d):\n%s%s"
                                 % (" ".join(map(str, command)), result.returncode, result.stdout, result.stderr))
        return result.stdout

    def fetch(self, *packages):
        """Have apt's archive hold every package that installing `packages` takes, from the cache or the mirror.

        Afterwards installs need no network. A package that cannot be installed is the
        caller's failure; one that cannot be downloaded makes the root Unavailable.
        """
        apt_archives = self.path / "var/cache/apt/archives"
        for package in self.archives.glob("*.deb"):
            if not (apt_archives / package.name).exists():
                link_or_copy(package, apt_archives / package.name)
        download = ("apt-get", "install", "--download-only", "-y", "-q", "--no-install-recommends", *packages)
        result = self.attempt(*download)
        lists_current = True
        if result.returncode != 0:
            # The cached package lists may name versions the mirror has since replaced.
            lists_current = not self.failed_to_fetch(self.attempt("apt-get", "update", "-q"))
            result = self.attempt(*download)
        if result.returncode != 0:
            output = result.stdout + result.stderr
            if not lists_current or self.failed_to_fetch(result):
                raise Unavailable("the packages the test installs are not all in the cache (%s), and neither they nor "
                                  "current package lists could be downloaded; run the test once where the mirror is "
                                  "reachable:\n%s" % (self.archives, output[-800:]))
            raise AssertionError("apt cannot install %s:\n%s" % (" ".join(packages), output))
        for package in apt_archives.glob("*.deb"):
            cached = self.archives / package.name
            if not cached.exists():
                partial = self.archives / (package.name + ".partial")
                shutil.copy2(package, partial)
                os.replace(partial, cached)

    @staticmethod
    def failed_to_fetch(result):
        return any(words in result.stdout + result.stderr for words in FETCH_FAILURES)

    def install(self, *packages):
        self.run("apt-get", "install", "-y", "-q", "--no-install-recommends", *packages)

    def installed(self):
        lines = self.run("dpkg-query", "-W", "-f", "${db:Status-Abbrev} ${Package}\n").splitlines()
        return {line.split()[-1] for line in lines if line.startswith("ii")}
