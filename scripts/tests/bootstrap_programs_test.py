"""Every program a script calls comes with scripts/bootstrap.

scripts/bootstrap-programs names each program outside the tree that the shell scripts in
scripts/ and .ci/ (and the shell templates in cmake/) call, with the Debian packages it
needs. A fresh machine has only what bootstrap installs, so a program that was installed by
hand on the machines CI ran on breaks the first fresh one; this test fails instead:

- a script calls a program the list does not name, or one the check cannot tell (a command
  word held in a variable that is never set to a fixed word);
- the list names a program no script calls any more;
- a package the list gives is neither in bootstrap's PACKAGES, nor pulled in by one of them,
  nor part of every Debian system (priority required, or essential);
- a listed program is not installed here from the first package its line gives.

The scripts are read with shfmt's parser (its syntax tree as JSON), not with patterns, so
quoting, command substitutions, pipelines and case branches are seen as the shell sees them;
the strings that `sh -c`, `trap` and `eval` run are read as scripts of their own.
"""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

TREE = pathlib.Path(__file__).resolve().parents[2]
PROGRAM_LIST = TREE / "scripts" / "bootstrap-programs"
BOOTSTRAP = TREE / "scripts" / "bootstrap"

# The shell's own commands (dash's builtins and the POSIX special builtins).
BUILTINS = {
    ".", ":", "[", "alias", "bg", "break", "cd", "command", "continue", "echo", "eval", "exec", "exit", "export",
    "false", "fg", "getopts", "hash", "jobs", "kill", "local", "printf", "pwd", "read", "readonly", "return", "set",
    "shift", "test", "times", "trap", "true", "type", "ulimit", "umask", "unalias", "unset", "wait",
}
SHELLS = {"sh", "dash", "bash"}
# Programs that run the command after their own options: option -> how many words it takes.
WRAPPERS = {
    "nice": {"-n": 1, "--adjustment": 1},
    "env": {"-u": 1, "--unset": 1, "-i": 0, "--ignore-environment": 0},
    "sudo": {"-u": 1, "-g": 1},
    "xvfb-run": {"-s": 1, "-n": 1, "-f": 1, "-e": 1, "-p": 1, "-w": 1},
    "timeout": {"-s": 1, "-k": 1},
    "nohup": {},
    "flock": {"-w": 1, "-E": 1},
}
# Compiler settings handed to a configure script name programs too.
PROGRAM_SETTINGS = re.compile(r"^(CC|CXX|AR|RANLIB|LD)=(.+)$")
UNKNOWN = "\x00"
CONFIGURE_TIME = re.compile(r"@[A-Za-z_][A-Za-z0-9_]*@")


def shell_files():
    """The shell scripts to read; a script in another language is a fault of its own."""
    files, others = [], []
    candidates = sorted(p for p in (TREE / "scripts").iterdir() if p.is_file())
    candidates += sorted(p for p in (TREE / ".ci").iterdir() if p.is_file())
    candidates += sorted((TREE / "cmake").glob("*.in"))
    for path in candidates:
        with open(path, "rb") as text:
            first = text.readline().decode("utf-8", "replace").strip()
        if not first.startswith("#!"):
            if os.access(path, os.X_OK):
                others.append(path)
            continue
        words = first[2:].split()
        interpreter = os.path.basename(words[0]) if words else ""
        if interpreter == "env" and len(words) > 1:
            interpreter = words[1]
        if interpreter in SHELLS:
            files.append((path, "bash" if interpreter == "bash" else "posix"))
        else:
            others.append(path)
    return files, others


def syntax_tree(text, dialect, origin):
    result = subprocess.run(["shfmt", "-ln", dialect, "--to-json"], input=text, capture_output=True,
                            encoding="utf-8")
    if result.returncode != 0:
        raise AssertionError("shfmt cannot read %s: %s" % (origin, result.stderr.strip()))
    return json.loads(result.stdout)


def walk(node):
    """Every dict in the tree, parents before children."""
    if isinstance(node, dict):
        yield node
        for value in node.values():
            yield from walk(value)
    elif isinstance(node, list):
        for value in node:
            yield from walk(value)


class Scope:
    """What one script (or one `sh -c` string) knows: its variables' fixed values and its functions."""

    def __init__(self, tree, positional=None):
        self.values = {}
        self.functions = set()
        self.positional = positional or {}
        for node in walk(tree):
            if node.get("Type") == "FuncDecl":
                self.functions.add(node["Name"]["Value"])
            for assign in node.get("Assigns", []) if node.get("Type") == "CallExpr" else []:
                self.values.setdefault(assign["Name"]["Value"], []).append(assign.get("Value"))
            if node.get("Type") == "DeclClause":
                for assign in node.get("Args", []):
                    if assign.get("Name") and not assign.get("Naked"):
                        self.values.setdefault(assign["Name"]["Value"], []).append(assign.get("Value"))

    def resolve(self, word, depth=0):
        """The texts a word can stand for, UNKNOWN marking what is only known when the script runs."""
        if word is None:
            return {""}
        return self.resolve_parts(word.get("Parts", []), depth)

    def resolve_parts(self, parts, depth):
        texts = {""}
        for part in parts:
            kind = part.get("Type")
            if kind in ("Lit", "SglQuoted"):
                pieces = {part.get("Value", "")}
            elif kind == "DblQuoted":
                pieces = self.resolve_parts(part.get("Parts", []), depth)
            elif kind == "ParamExp":
                pieces = self.parameter(part, depth)
            else:
                pieces = {UNKNOWN}
            texts = {a + b for a in texts for b in pieces}
            if len(texts) > 64:
                return {UNKNOWN}
        return texts

    def parameter(self, expansion, depth):
        name = expansion["Param"]["Value"]
        plain = not any(expansion.get(key) for key in ("Exp", "Repl", "Slice", "Index", "Length", "Excl"))
        if name in self.positional and plain:
            return self.positional[name]
        if name in self.values and plain and depth < 8:
            texts = set()
            for value in self.values[name]:
                texts |= self.resolve(value, depth + 1)
            return texts
        return {UNKNOWN}


class Reader:
    """Collects the programs the scripts call, and what it could not tell."""

    def __init__(self):
        self.calls = {}  # program -> set of "file:line"
        self.unclear = []

    def read_file(self, path, dialect):
        text = path.read_text(encoding="utf-8")
        self.read(text, dialect, str(path.relative_to(TREE)), None, None)

    def read(self, text, dialect, origin, outer, positional):
        tree = syntax_tree(text, dialect, origin)
        scope = Scope(tree, positional)
        if outer is not None:
            # trap and eval strings run in the script's own shell.
            scope.values = {**outer.values, **scope.values}
            scope.functions |= outer.functions
            scope.positional = outer.positional
        for node in walk(tree):
            if node.get("Type") == "CallExpr":
                where = "%s:%d" % (origin, node["Pos"]["Line"])
                for assign in node.get("Assigns", []):
                    self.setting(assign["Name"]["Value"] + "=", scope.resolve(assign.get("Value")), where)
                words = [scope.resolve(word) for word in node.get("Args", [])]
                for texts in words[1:]:
                    for text in texts:
                        match = PROGRAM_SETTINGS.match(text)
                        if match:
                            self.program(match.group(2).split()[0], where)
                self.command(words, scope, dialect, where)

    def setting(self, prefix, texts, where):
        for text in texts:
            match = PROGRAM_SETTINGS.match(prefix + text)
            if match and UNKNOWN not in match.group(2):
                self.program(match.group(2).split()[0], where)

    def program(self, name, where):
        self.calls.setdefault(name, set()).add(where)

    def command(self, words, scope, dialect, where):
        if not words:
            return
        for first in sorted(words[0]):
            if first == "":
                # A variable that may be empty, as a command prefix ($SUDO when already root).
                self.command(words[1:], scope, dialect, where)
            else:
                self.one_command(first, words[1:], scope, dialect, where)

    def one_command(self, name, rest, scope, dialect, where):
        if UNKNOWN in name or CONFIGURE_TIME.search(name):
            # A path made at run time ("$tree/scripts/...", "$source/configure") is one of the
            # tree's or of what a script built; CMake finds the @...@ ones at configure time.
            if CONFIGURE_TIME.search(name) or (name.startswith(UNKNOWN) and "/" in name.strip(UNKNOWN)):
                return
            self.unclear.append("%s: cannot tell which program %r is" % (where, name.replace(UNKNOWN, "$...")))
            return
        if name in scope.functions:
            return
        if name in BUILTINS:
            if name in ("exec", "command"):
                self.command(rest, scope, dialect, where)
            elif name in ("trap", "eval"):
                self.inline(rest[:1] if name == "trap" else rest, scope, dialect, where, shared=True)
            return
        if "/" in name and not name.startswith("/"):
            return  # a path inside the tree
        self.program(name, where)
        base = os.path.basename(name)
        if base in WRAPPERS:
            self.command(self.after_options(rest, WRAPPERS[base], base), scope, dialect, where)
        elif base in SHELLS:
            self.shell(rest, scope, dialect, where)

    @staticmethod
    def after_options(rest, options, wrapper):
        index = 0
        while index < len(rest):
            texts = rest[index]
            text = next(iter(texts)) if len(texts) == 1 else ""
            if wrapper == "env" and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", text):
                index += 1
            elif text.startswith("-") and text != "-":
                index += 1 + options.get(text.split("=")[0], 0) * ("=" not in text)
            elif wrapper == "nice" and re.match(r"^-?\d+$", text):
                index += 1
            else:
                break
        if wrapper == "timeout":
            index += 1  # the duration
        if wrapper == "flock":
            # flock FILE COMMAND...; "flock 9" locks a descriptor and runs nothing.
            if index < len(rest) and all(re.match(r"^\d+$", t) for t in rest[index]):
                return []
            index += 1
        return rest[index:]

    def shell(self, rest, scope, dialect, where):
        texts = [next(iter(t)) if len(t) == 1 else UNKNOWN for t in rest]
        if "-c" not in texts:
            return  # a script file: one of the tree's, read on its own
        at = texts.index("-c")
        if at + 1 >= len(rest):
            return
        # sh -c SCRIPT NAME ARG1 ARG2...: the script sees NAME as $0 and the rest as $1...
        positional = {str(number): words for number, words in enumerate(rest[at + 2:])}
        self.inline(rest[at + 1:at + 2], scope, dialect, where, shared=False, positional=positional)

    def inline(self, words, scope, dialect, where, shared, positional=None):
        texts = set()
        for word in words:
            texts = {a + " " + b for a in texts or {""} for b in word}
        for text in texts:
            if UNKNOWN in text:
                if shared:
                    continue  # eval of a text made at run time: nothing fixed to read
                self.unclear.append("%s: cannot read the script a shell is given here" % where)
                continue
            self.read(text, dialect, where + " (inline)", scope if shared else None, positional)


def program_list():
    """program -> (packages, reason, line number)."""
    entries = {}
    for number, line in enumerate(PROGRAM_LIST.read_text(encoding="utf-8").splitlines(), 1):
        body, _, reason = line.partition("#")
        fields = body.split()
        if not fields:
            continue
        if fields[0] in entries:
            raise AssertionError("%s:%d: %s is listed twice" % (PROGRAM_LIST.name, number, fields[0]))
        if len(fields) < 2:
            raise AssertionError("%s:%d: %s names no package" % (PROGRAM_LIST.name, number, fields[0]))
        entries[fields[0]] = (fields[1:], reason.strip(), number)
    return entries


def bootstrap_packages():
    tree = syntax_tree(BOOTSTRAP.read_text(encoding="utf-8"), "posix", "scripts/bootstrap")
    texts = Scope(tree).parameter({"Param": {"Value": "PACKAGES"}}, 0)
    if len(texts) != 1 or UNKNOWN in next(iter(texts)):
        raise AssertionError("scripts/bootstrap does not set PACKAGES once to a fixed list")
    return set(next(iter(texts)).split())


def installed_packages():
    """name -> (provides, depends, priority, essential) for every installed package."""
    form = "${db:Status-Abbrev}\t${Package}\t${Provides}\t${Pre-Depends}, ${Depends}\t${Priority}\t${Essential}\n"
    output = subprocess.run(["dpkg-query", "-W", "-f", form], capture_output=True, encoding="utf-8",
                            check=True).stdout
    packages = {}
    for line in output.splitlines():
        status, name, provides, depends, priority, essential = line.split("\t")
        if status.startswith("ii"):
            packages[name] = (names(provides), [names(group, "|") for group in depends.split(",")],
                              priority, essential)
    return packages


def names(field, separator=","):
    """Package names of a dependency field, without versions and architectures."""
    return [re.split(r"[\s(:]", item.strip(), maxsplit=1)[0] for item in field.split(separator) if item.strip()]


def dependency_closure(roots, packages):
    providers = {}
    for name, (provides, _, _, _) in packages.items():
        for virtual in provides:
            providers.setdefault(virtual, set()).add(name)
    def installed(name):
        return ({name} if name in packages else set()) | providers.get(name, set())

    seen, todo = set(), list(roots)
    while todo:
        for real in installed(todo.pop()) - seen:
            seen.add(real)
            for group in packages[real][1]:
                # apt takes the first alternative it can; one installed by hand later must not count.
                chosen = next((alternative for alternative in group if installed(alternative)), None)
                if chosen:
                    todo.append(chosen)
    return seen


def owners(paths):
    """path -> the packages that hold it. dpkg may know a file under /bin where /usr/bin is the real
    folder (and the other way round), so both names are asked, all in one query: each query reads
    every package's file list."""
    aliases = {}
    for path in paths:
        aliases[path] = {path}
        for merged in ("/bin/", "/sbin/", "/lib/"):
            if path.startswith("/usr" + merged):
                aliases[path].add(path[len("/usr"):])
            elif path.startswith(merged):
                aliases[path].add("/usr" + path)
    asked = sorted(set().union(*aliases.values())) if aliases else []
    result = subprocess.run(["dpkg-query", "-S", *asked], capture_output=True, encoding="utf-8")
    holders_of = {}
    for line in result.stdout.splitlines():
        holders, _, owned = line.partition(": ")
        if owned.strip() in asked and not line.startswith("diversion "):
            holders_of.setdefault(owned.strip(), set()).update(
                holder.strip().split(":")[0] for holder in holders.split(","))
    return {path: set().union(*(holders_of.get(alias, set()) for alias in names)) for path, names in aliases.items()}


class BootstrapProgramsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("shfmt"):
            raise AssertionError("shfmt is not installed; scripts/bootstrap installs it")
        files, cls.others = shell_files()
        cls.reader = Reader()
        for path, dialect in files:
            cls.reader.read_file(path, dialect)
        cls.entries = program_list()

    def test_every_script_is_a_shell_script(self):
        self.assertEqual([], [str(p.relative_to(TREE)) for p in self.others],
                         "this check reads shell scripts only; teach it the language of these")

    def test_every_command_word_can_be_told(self):
        self.assertEqual([], self.reader.unclear)

    def test_every_program_called_is_listed(self):
        missing = ["%s (%s)" % (name, ", ".join(sorted(where)))
                   for name, where in sorted(self.reader.calls.items()) if name not in self.entries]
        self.assertEqual([], missing, "add these to %s with the package that brings each, and that package to "
                                      "scripts/bootstrap's PACKAGES" % PROGRAM_LIST.name)

    def test_every_listed_program_is_called(self):
        stale = ["%s (line %d)" % (name, entry[2]) for name, entry in sorted(self.entries.items())
                 if name not in self.reader.calls]
        self.assertEqual([], stale, "no script calls these any more; remove them from %s" % PROGRAM_LIST.name)

    def test_every_package_comes_with_bootstrap(self):
        packages = installed_packages()
        wanted = bootstrap_packages()
        closure = dependency_closure(wanted, packages)
        stray = []
        for name, (needs, reason, number) in sorted(self.entries.items()):
            if needs == ["-"]:
                if not reason:
                    stray.append("%s (line %d): '-' needs a reason after '#'" % (name, number))
                continue
            for package in needs:
                if package in wanted or package in closure:
                    continue
                base = packages.get(package)
                if base and (base[2] == "required" or base[3] == "yes"):
                    continue
                stray.append("%s (line %d): %s is not in bootstrap's PACKAGES, nor pulled in by them, nor part of "
                             "every Debian system" % (name, number, package))
        self.assertEqual([], stray)

    def test_every_program_comes_from_its_package(self):
        wrong, found = [], {}
        for name, (needs, _, number) in sorted(self.entries.items()):
            if needs == ["-"]:
                continue
            path = name if name.startswith("/") else shutil.which(name)
            if not path or not os.path.exists(path):
                wrong.append("%s (line %d) is not installed here; run scripts/bootstrap" % (name, number))
            else:
                found[name] = (path, os.path.realpath(path))
        holders = owners({path for pair in found.values() for path in pair})
        for name, (path, real) in sorted(found.items()):
            needs, _, number = self.entries[name]
            held_by = holders[path] | holders[real]
            if needs[0] not in held_by:
                wrong.append("%s (line %d) comes from %s here, not %s" % (
                    name, number, ", ".join(sorted(held_by)) or "no package", needs[0]))
        self.assertEqual([], wrong)

class ReaderTest(unittest.TestCase):
    """The reader sees the programs a script calls however the script words the call."""

    CASES = [
        ("plain", "make -j2", {"make"}),
        ("pipeline and list", "env | sed -n p && grep x y || cut -c1", {"env", "sed", "grep", "cut"}),
        ("command substitution", 'x="$(dirname "$(readlink -f "$0")")"', {"dirname", "readlink"}),
        ("a prefix that may be empty", 'SUDO=""\n[ "$(id -u)" -ne 0 ] && SUDO=sudo\n$SUDO apt-get update',
         {"id", "sudo", "apt-get"}),
        ("wrappers and their options", "nice -n 19 make\nenv -i A=b tar x\nxvfb-run -a -s '-screen 0 8x8x24' xeyes",
         {"nice", "make", "env", "tar", "xvfb-run", "xeyes"}),
        ("exec", "exec cmake --build .", {"cmake"}),
        ("flock with and without a command", "flock 9\nflock /tmp/lock make", {"flock", "make"}),
        ("trap and eval run code", "d=x\ntrap 'rm -rf \"$d\"' EXIT\neval 'wc -l'", {"rm", "wc"}),
        ("sh -c with arguments", 'w=/usr/lib/wine/wine64\nsh -c \'"$1" reg add k\' tour "$w"',
         {"sh", "/usr/lib/wine/wine64"}),
        ("functions and builtins are no programs", "run() { date; }\nrun\ncd /\nprintf x\nkill 1", {"date"}),
        ("paths inside the tree or made at run time", 'scripts/bootstrap\n"$tree/scripts/x"\n"$s/configure"', set()),
        ("a compiler handed to configure", '"$s/configure" --host=h CC=x86_64-w64-mingw32-gcc-posix', {
            "x86_64-w64-mingw32-gcc-posix"}),
        ("case branches", 'case "$s" in\nlib*) p=$(cut -c1-4) ;;\n*) p=$(head -c1) ;;\nesac', {"cut", "head"}),
        ("loops and conditions", "for f in $(ls); do if test -f x; then md5sum x; fi; done", {"ls", "md5sum"}),
    ]

    def test_programs(self):
        for name, script, programs in self.CASES:
            with self.subTest(name):
                reader = Reader()
                reader.read(script, "posix", name, None, None)
                self.assertEqual([], reader.unclear)
                self.assertEqual(programs, set(reader.calls))

    def test_a_command_the_check_cannot_tell_is_reported(self):
        for script in ('"$1" --version', "$tool x", 'sh -c "$script"'):
            with self.subTest(script):
                reader = Reader()
                reader.read(script, "posix", "case", None, None)
                self.assertEqual(1, len(reader.unclear), reader.unclear)


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
