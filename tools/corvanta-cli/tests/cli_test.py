#!/usr/bin/env python3
"""corvanta-cli run as a process against the simulated printer program.

CTest passes the paths: CORVANTA_CLI (the tool), PRINTERSIM (the simulator
program), PRINTERSIM_DATA (its default printer description) and
KESTRUM_USB_VENDOR_ID (the vendor id USB discovery looks for).
"""

import fcntl
import grp
import io
import json
import os
import pathlib
import pty
import re
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import termios
import tempfile
import threading
import time
import unittest
import warnings
import zipfile
import zlib

from mag_write_cases import mag_write_arguments, mag_write_cases

CLI = os.environ["CORVANTA_CLI"]
SIMULATOR = os.environ["PRINTERSIM"]
PRINTER_DATA = pathlib.Path(os.environ["PRINTERSIM_DATA"]).read_text(encoding="utf-8")
VENDOR = os.environ["KESTRUM_USB_VENDOR_ID"]

UDEV_RULE = os.environ["CORVANTA_UDEV_RULE"]
MANUAL = os.environ.get("CORVANTA_CLI_MANUAL")


def options_in_help(*command):
    """The options a command's help names (the tool's own with no command)."""
    text = cli(*command, "--help").stdout.split("\nCommands:\n")[0]
    return sorted(set(re.findall(r"(?<![\w-])(--[a-z0-9][a-z0-9-]*|-o)(?![\w-])", text)) - {"--"})

COMMANDS = [
    "doctor", "list", "info", "status", "get", "set", "limits", "sensors", "backup", "restore", "report",
    "support-bundle", "send-prn", "update-software", "mag-read", "mag-write", "move-card", "power-down", "restart",
    "restore-settings", "print", "test-print", "clear-error", "calibrate-dye", "language", "glintmark", "wifi",
    "completion", "scan", "inventory", "diff",
]
DATA = pathlib.Path(__file__).resolve().parent / "data"
CASES = pathlib.Path(__file__).resolve().parents[3] / "operations" / "tests" / "cases"


class Simulator:
    """One printersim process on a free loopback port (and a pseudo-terminal)."""

    def __init__(self, folder, *options, settings=None):
        arguments = [SIMULATOR, "--port", "0", "--pty", "--output", str(folder)]
        if settings is not None:
            arguments += ["--settings", str(settings)]
        self.process = subprocess.Popen(
            arguments + list(options), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.port = None
        self.pty = None
        for line in self.process.stdout:
            if line.startswith("TCP: "):
                self.port = int(line.rsplit(":", 1)[1])
            elif line.startswith("PTY: "):
                self.pty = line[5:].strip()
            elif line.startswith("Cards: "):
                break
        if self.port is None:
            self.process.kill()
            raise RuntimeError("printersim did not start: " + self.process.stderr.read())

    def wait_for_output(self, start, timeout=30):
        """Reads the simulator's output up to a line that begins with `start`
        (a "Fault: " line is printed as the fault fires)."""
        while select.select([self.process.stdout], [], [], timeout)[0]:
            line = self.process.stdout.readline()
            if not line or line.startswith(start):
                return line
        raise AssertionError("printersim printed no line starting %r within %d s" % (start, timeout))

    def stop(self):
        self.process.terminate()
        self.process.communicate(timeout=30)


def cli(*arguments, printer=None, environment=None, timeout=60, confirmed=True):
    """Runs the tool; `printer` is a Simulator reached over TCP. Lasting
    changes are confirmed in advance (--yes) unless `confirmed` is false."""
    command = [CLI] + (["--yes"] if confirmed else [])
    if printer is not None:
        command += ["--ip", "127.0.0.1", "--port", str(printer.port)]
    if environment is None:
        # The caller's own choice of printer must not leak into the tests.
        environment = {name: value for name, value in os.environ.items() if not name.startswith("CORVANTA_")}
    return subprocess.run(command + list(arguments), capture_output=True, encoding="utf-8", timeout=timeout,
                          env=environment)


def on_terminal(arguments, answer=None, timeout=60, columns=None):
    """Runs the tool with a pseudo-terminal as its terminal, stdout and stderr;
    `answer` is typed once the tool has written its first output; `columns`
    narrows the terminal. Returns the exit status and everything the
    terminal showed."""
    pid, terminal = pty.fork()
    if pid == 0:
        if columns is not None:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        os.execv(CLI, [CLI] + list(arguments))
    shown = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([terminal], [], [], 0.5)
        if not ready:
            continue
        try:
            chunk = os.read(terminal, 4096)
        except OSError:
            break
        if not chunk:
            break
        if answer is not None and not shown:
            os.write(terminal, answer.encode() + b"\n")
        shown += chunk
    else:
        os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    os.close(terminal)
    return os.waitstatus_to_exitcode(status), shown.decode("utf-8", "replace")


def png_size(path):
    header = pathlib.Path(path).read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", header
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def crc32_bzip2(data):
    register = 0xFFFFFFFF
    for byte in data:
        register ^= byte << 24
        for _ in range(8):
            register = ((register << 1) ^ 0x04C11DB7 if register & 0x80000000 else register << 1) & 0xFFFFFFFF
    return register ^ 0xFFFFFFFF


def frame(text, payload=b""):
    body = text.encode() + b"\0" + payload
    return body + crc32_bzip2(body).to_bytes(4, "little")


def overlong_track_job():
    """A magnetic job whose track 1 claims more bits than a stripe holds."""
    return frame('<?xml version="1.0"?><prn><card><card-options><copies>1</copies></card-options>'
                 '<mag-options><format>iso</format><track-options track="1"><num-bits>1400</num-bits>'
                 '</track-options></mag-options></card><binary-size>175</binary-size></prn>', bytes(175))


def printer_data(changes):
    """The default printer description with some attributes of some settings replaced."""
    data = PRINTER_DATA
    for key, attributes in changes.items():
        pattern = re.compile(r'<setting key="%s"[^>]*/>' % re.escape(key))
        element = pattern.search(data).group(0)
        for name, value in attributes.items():
            if re.search(r' %s="[^"]*"' % name, element):
                element = re.sub(r' %s="[^"]*"' % name, ' %s="%s"' % (name, value), element)
            else:
                element = element.replace("/>", ' %s="%s"/>' % (name, value))
        data = pattern.sub(element, data, count=1)
    return data


class SimulatorTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-cli-test-"))
        self.printer = self.start_printer()

    def start_printer(self, *options, changes=None):
        settings = None
        if changes is not None:
            settings = self.folder / ("printer-%d.xml" % time.monotonic_ns())
            settings.write_text(printer_data(changes), encoding="utf-8")
        cards = self.folder / ("cards-%d" % time.monotonic_ns())
        cards.mkdir()
        simulator = Simulator(cards, *options, settings=settings)
        self.addCleanup(simulator.stop)
        return simulator

    def run_json(self, *arguments, printer=None):
        """The document without its "schema", which every document carries."""
        result = cli("--json", *arguments, printer=printer or self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        document = json.loads(result.stdout)
        self.assertEqual(document.pop("schema"), 1, result.stdout)
        return document

    def get(self, key, printer=None):
        return self.run_json("get", key, printer=printer)[key]

    def journal(self):
        """The simulator's own account of the commands it received, from its report."""
        path = self.folder / "journal-report.zip"
        self.assertEqual(cli("report", "-o", str(path), printer=self.printer).returncode, 0)
        with zipfile.ZipFile(path) as archive:
            return archive.read("journal.txt").decode()

    def assert_one_line_failure(self, result, status):
        self.assertEqual(result.returncode, status, result.stdout + result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("corvanta-cli: "), result.stderr)


class HelpAndUsageTest(unittest.TestCase):
    def test_every_command_has_help(self):
        overview = cli("--help")
        self.assertEqual(overview.returncode, 0)
        for command in COMMANDS:
            with self.subTest(command=command):
                self.assertIn("\n  " + command + " ", overview.stdout)
                result = cli(command, "--help")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith("Usage: corvanta-cli"), result.stdout)
                self.assertIn(" " + command, result.stdout.splitlines()[0])
        self.assertIn("Exit status:", overview.stdout)

    def test_help_says_what_the_tool_does(self):
        cases = [
            # the help of, words it must hold, words it must not
            (["status"], "Exits with 0 also while the printer is in error", "Exits with 1"),
            (["set"], "outside the limits the printer gives are refused (exit 2)", "values outside the limits (the"),
            (["mag-write"], "upper-case letters", "(letters, digits)"),
            ([], "default 7)", None),
            (["scan"], "--port N", None),
            (["update-software"], "update-software [--force] [--allow-older] [--reinstall] FILE --fleet", None),
        ]
        for command, present, absent in cases:
            with self.subTest(command=command):
                text = cli(*command, "--help").stdout
                self.assertIn(present, " ".join(text.split()))
                if absent:
                    self.assertNotIn(absent, " ".join(text.split()))

    def test_bad_usage_exits_2_with_the_usage(self):
        cases = [
            [],
            ["frobnicate"],
            ["get"],
            ["get", "delta-print-power=2"],
            ["set", "delta-print-power"],
            ["set", "delta-print-power=1", "delta-print-power=2"],
            ["limits"],
            ["sensors", "--count", "3"],
            ["sensors", "--watch", "--count", "zero"],
            ["report"],
            ["backup"],
            ["restore"],
            ["send-prn"],
            ["update-software"],
            ["mag-write"],
            ["mag-write", "--track2", "12A"],
            ["mag-write", "--jis2", "--track1", "1", "--track2", "2"],
            ["mag-write", "--track1", "A", "--coercivity", "extreme"],
            ["move-card", "sideways"],
            ["power-down", "now"],
            ["restore-settings", "--yes-please"],
            ["info", "--fast"],
            ["--json=no", "info"],
            ["--help=x", "info"],
            ["info", "--yes=1"],
            ["--quiet", "--verbose", "info"],
            ["--timeout", "0", "info"],
            ["--timeout", "soon", "info"],
            ["--ip", "127.0.0.1:70000", "info"],
            ["--ip", "127.0.0.1:9100", "--port", "9100", "info"],
            ["--ip", "printer..example", "info"],
            ["help", "frobnicate"],
            ["help", "get", "set"],
            ["--usb", "/dev/null", "--ip", "127.0.0.1", "info"],
            ["--port", "9100", "info"],
            ["--ip", "127.0.0.1", "--port", "70000", "info"],
            ["--trace"],
            ["--ip", "127.0.0.1", "--ip", "127.0.0.2", "info"],
            ["mag-write", "--track2", "1", "--track2", "2"],
            ["mag-write", "--jis2", "--jis2", "--track1", "1"],
            ["set", "wifi-network=576f726b73686f70,736f6c646572"],
            ["clear-error"],
            ["clear-error", "later"],
            ["test-print", "colour-bars"],
            ["calibrate-dye", "now"],
            ["language", "xx"],
            ["language", "en", "fr"],
            ["print"],
            ["print", "--copies", "0", "card.png"],
            ["print", "--card-size", "a4", "card.png"],
            ["print", "--glintmark", "11", "card.png"],
            ["glintmark"],
            ["glintmark", "upload", "0", "mark.jpg"],
            ["glintmark", "preview", "1"],
            ["wifi"],
            ["wifi", "join"],
            ["wifi", "status", "--password-stdin"],
            ["wifi", "join", "Workshop", "secret"],
            ["update-software", "--force", "--force", "image.bin"],
            ["--ip", "300.1.1.1", "info"],
            ["--ip", "-abc", "info"],
            ["--ip", "", "info"],
            ["--ip", "192.168.1", "info"],
            ["--ip", "0.0.0.0", "info"],
            ["restore", "--dry-run"],
            ["info", "x"],
            ["status", "x"],
            ["list", "x"],
            ["bogus", "--help"],
            ["diff", "127.0.0.1:70000", "127.0.0.2"],
            ["diff", "printer..example", "127.0.0.2"],
            ["diff", "127.0.0.1", "127.0.0.0/30"],
            ["--ip", "127.0.0.1", "diff", "127.0.0.2", "127.0.0.3"],
            ["--ip", "127.0.0.1", "scan", "127.0.0.0/30"],
            ["--ip", "127.0.0.1", "update-software", "image.bin", "--fleet", "127.0.0.2"],
            ["update-software", "--wait", "image.bin", "--fleet", "127.0.0.2"],
            ["update-software", "--parallel", "2", "image.bin"],
        ]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                # Port 9 on loopback has no printer: usage must be refused before any attempt.
                result = cli(*arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("Usage: corvanta-cli", result.stderr)
                self.assertTrue(result.stderr.startswith("corvanta-cli: "), result.stderr)
                self.assertEqual(result.stdout, "")


class SettingsTest(SimulatorTestCase):
    def test_get_prints_key_value_lines_in_the_order_asked(self):
        result = cli("get", "id-model-name", "delta-print-power", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["id-model-name=KV718 Duplex", "delta-print-power=2"])

    def test_get_of_an_unknown_key_is_an_error(self):
        # The keys the printer knows are still shown; the unknown one is named.
        result = cli("get", "id-model-name", "no-such-key", "delta-print-power", printer=self.printer)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["id-model-name=KV718 Duplex", "delta-print-power=2"])
        self.assertIn("does not know no-such-key", result.stderr)
        # A key the printer knows with an empty value is no error.
        result = cli("get", "wifi-ip", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_unknown_keys_and_slots_are_named_and_nothing_is_written(self):
        backup = self.folder / "bogus.json"
        self.assertEqual(cli("backup", "-o", str(backup), printer=self.printer).returncode, 0)
        document = json.loads(backup.read_text())
        document["settings"]["bogus-setting"] = "1"
        document["settings"]["delta-print-power"] = "5"
        backup.write_text(json.dumps(document))
        cases = [
            # arguments, exit status, the one line on stderr
            (["set", "delta-print-power=4", "bogus-key=5"], 2,
             "The printer does not know bogus-key; nothing was written."),
            (["limits", "delta-print-power", "bogus-key"], 1,
             "The printer does not know bogus-key; check the spelling"),
            (["restore", str(backup)], 2, "bogus-setting is no setting of these printers"),
            (["glintmark", "preview", "9", "-o", str(self.folder / "nine.png")], 2,
             "Glintmark slot 9 does not exist: the printer has slots 1 to 4"),
        ]
        for arguments, status, line in cases:
            with self.subTest(arguments=arguments[:2]):
                result = cli(*arguments, printer=self.printer)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTrue(result.stderr.startswith("corvanta-cli: " + line), result.stderr)
        self.assertEqual(self.get("delta-print-power"), 2)
        self.assertFalse((self.folder / "nine.png").exists())
        self.assertNotIn("set:", self.journal())

    def test_set_reports_what_the_printer_kept(self):
        cases = [
            # assignment, exit status, value the printer answers, complaint on stderr
            ("delta-print-power=-3", 0, "-3", None),
            ("delta-print-power=+4", 0, "4", None),
            # Values outside the limits never reach the printer: SettingChangeRefusalTest.
            ("id-printer-serial=X1", 1, "KV7180042137", "kept id-printer-serial"),
        ]
        for assignment, status, answered, complaint in cases:
            with self.subTest(assignment=assignment):
                key = assignment.split("=")[0]
                before = self.get(key)
                result = cli("set", assignment, printer=self.printer)
                self.assertEqual(result.returncode, status, result.stderr)
                shown = result.stdout.strip().split("=", 1)[1]
                self.assertEqual(shown, answered if answered is not None else before)
                self.assertEqual(str(self.get(key)), shown)
                if complaint is None:
                    self.assertEqual(result.stderr, "")
                else:
                    self.assertIn(complaint, result.stderr)

    def test_limits(self):
        limits = self.run_json("limits", "delta-print-power", "id-model-name")
        self.assertEqual(limits["delta-print-power"], {"min-value": -10, "max-value": 10, "max-length": None})
        self.assertEqual(limits["id-model-name"]["max-length"], 32)
        result = cli("limits", "delta-print-power", printer=self.printer)
        self.assertEqual(result.stdout, "delta-print-power: min=-10 max=10 max-length=\n")


class BackupRestoreTest(SimulatorTestCase):
    # A printer set up differently in every page's writable settings, and another serial.
    OTHER_PRINTER = {
        "id-printer-serial": {"value": "KV7189999999"},
        "ui-language": {"value": "fr_FR"},
        "delta-print-power": {"value": "-4"},
        "contactless-offset": {"value": "30000"},
        "encoding-start": {"value": "-500"},
        "net-static-ip": {"value": "10.1.2.3"},
        "wifi-use-dhcp": {"value": "false"},
        "clean-cards-between-prompts": {"value": "900"},
        "operation-clean-from-rear": {"value": "true"},
    }

    def backup(self, printer, name):
        path = self.folder / name
        result = cli("backup", "-o", str(path), printer=printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        document = json.loads(path.read_text(encoding="utf-8"))
        self.assertEqual(document["kind"], "corvanta-cli settings backup")
        return path, document["settings"]

    def differences(self, first, second):
        return {key for key in first if first[key] != second.get(key)}

    def test_restore_onto_another_printer_makes_the_settings_equal(self):
        other = self.start_printer(changes=self.OTHER_PRINTER)
        path, source = self.backup(self.printer, "source.json")
        self.assertIn("sensor-printhead-temperature", source)
        self.assertIn("wifi-enable", source)
        _, before = self.backup(other, "before.json")
        self.assertEqual(self.differences(source, before), set(self.OTHER_PRINTER))

        trace = self.folder / "restore.trace"
        result = cli("--trace", str(trace), "restore", "--other-printer", "--network", str(path), printer=other)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"Restored (\d+) of \1 settings")

        _, after = self.backup(other, "after.json")
        # Only what the printer reports of itself stays its own.
        self.assertEqual(self.differences(source, after), {"id-printer-serial"})
        # The restore reads the printer first; what it sends is the set.
        text = trace.read_text(encoding="utf-8")
        sent = text[text.index("<set>"):].split(" <- ")[0]
        self.assertNotIn("wifi-network", sent)
        self.assertNotIn("id-printer-serial", sent)

    def test_restore_names_each_key_the_printer_did_not_take(self):
        stubborn = self.start_printer(changes={
            "operation-clean-from-rear": {"read-only": "true"},
            "ui-language": {"read-only": "true"},
        })
        self.assertEqual(cli("set", "operation-clean-from-rear=true", printer=self.printer).returncode, 0)
        self.assertEqual(cli("set", "ui-language=de_DE", printer=self.printer).returncode, 0)
        path, _ = self.backup(self.printer, "source.json")

        result = cli("restore", str(path), printer=stubborn)
        self.assertEqual(result.returncode, 1)
        self.assertIn('kept operation-clean-from-rear="false" (asked for "true")', result.stderr)
        self.assertIn('kept ui-language="en_GB" (asked for "de_DE")', result.stderr)

        result = cli("--json", "restore", str(path), printer=stubborn)
        self.assertEqual(result.returncode, 1)
        report = json.loads(result.stdout)
        self.assertEqual({entry["key"] for entry in report["not-taken"]}, {"operation-clean-from-rear", "ui-language"})
        self.assertIn("id-printer-serial", report["skipped"])
        self.assertIn("wifi-network", report["skipped"])

    def test_restore_refuses_a_file_that_is_no_backup(self):
        for content in ["{}", "not json", '{"kind": "corvanta-cli settings backup", "settings": {"a": 1}}']:
            with self.subTest(content=content):
                path = self.folder / "wrong.json"
                path.write_text(content, encoding="utf-8")
                result = cli("restore", str(path), printer=self.printer)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("Usage: corvanta-cli", result.stderr)


# The shapes of the --json documents, as the man page states them: a key's
# type, None where null is allowed beside it, a dict for a nested object, a
# one-element list for an array of such items.
NUMBER = (int, float)
TEXT = str
ERROR_RECORD = {"code": (int, str), "brief": TEXT, "detail": TEXT, "retry-allowed": bool, "cancel-allowed": bool}
ERROR_DOCUMENT = {"error": {"exit": int, "message": TEXT, "printer-error": (dict, type(None))}}
SETTING = (str, int, float, bool, type(None))


def schema_problems(document, shape, where="$"):
    """The places where `document` departs from `shape`; empty when it fits.
    Keys the shape does not name are problems too: a script relies on the set."""
    if isinstance(shape, dict):
        if not isinstance(document, dict):
            return ["%s is %r, not an object" % (where, document)]
        problems = ["%s has %s, which the schema lacks" % (where, key) for key in document if key not in shape]
        for key, inner in shape.items():
            if key not in document:
                problems.append("%s lacks %s" % (where, key))
            else:
                problems += schema_problems(document[key], inner, where + "." + key)
        return problems
    if isinstance(shape, list):
        if not isinstance(document, list):
            return ["%s is %r, not an array" % (where, document)]
        return [problem for index, item in enumerate(document)
                for problem in schema_problems(item, shape[0], "%s[%d]" % (where, index))]
    if callable(shape) and not isinstance(shape, type):
        return [] if shape(document) else ["%s is %r" % (where, document)]
    return [] if isinstance(document, shape) and not (shape in (int, NUMBER) and isinstance(document, bool)) \
        else ["%s is %r, not %s" % (where, document, shape)]


def settings_of(**types):
    return lambda values: isinstance(values, dict) and all(
        isinstance(value, SETTING) and (key not in types or isinstance(value, types[key]))
        for key, value in values.items())


class JsonOutputTest(SimulatorTestCase):
    def json_document(self, *arguments, status=0, printer=None):
        """The document of a run, after python3 -m json.tool accepted it."""
        result = cli("--json", *arguments, printer=printer or self.printer)
        self.assertEqual(result.returncode, status, result.stderr)
        tool = subprocess.run(["python3", "-m", "json.tool"], input=result.stdout, capture_output=True, text=True)
        self.assertEqual(tool.returncode, 0, tool.stderr + result.stdout)
        document = json.loads(result.stdout)
        self.assertEqual(document.pop("schema", None), 1, result.stdout)
        return document, result

    def test_every_printer_command_gives_typed_json(self):
        report = self.folder / "report.zip"
        backup = self.folder / "backup.json"
        track = {"track": int, "bits": int, "text": (str, type(None)), "lrc": (str, type(None)),
                 "lrc-ok": (bool, type(None))}
        cases = [
            (["info"], {"settings": settings_of(**{"id-usb-vendor": str, "id-capability-mag": bool}),
                        "capabilities": {name: bool for name in ["mag", "duplex", "chip", "600dpi", "wifi", "web-ui"]}},
             lambda out: out["settings"]["id-printer-serial"] == "KV7180042137"
                 and out["settings"]["id-capability-mag"] is True and out["capabilities"]["mag"] is True),
            (["status"], {"printer-error": type(None)}, None),
            (["get", "encoding-start", "wifi-enable"], {"encoding-start": int, "wifi-enable": bool},
             lambda out: out == {"encoding-start": 200, "wifi-enable": True}),
            (["set", "encoding-start=300"], {"encoding-start": int, "not-taken": []},
             lambda out: out["encoding-start"] == 300),
            (["limits", "encoding-start", "id-model-name"],
             {key: {"min-value": (int, type(None)), "max-value": (int, type(None)), "max-length": (int, type(None))}
              for key in ["encoding-start", "id-model-name"]},
             lambda out: out["encoding-start"] == {"min-value": -10000, "max-value": 10000, "max-length": None}),
            (["sensors"], {"time": str, "sensors": settings_of(**{"sensor-adc-dye": int, "sensor-opto-cam": bool})},
             lambda out: out["sensors"]["sensor-adc-dye"] == 512),
            (["move-card", "standby"], {"position": str}, None),
            (["mag-read"], {"format": str, "tracks": [track]},
             lambda out: [entry["text"] for entry in out["tracks"]] == [None, None, None]),
            (["mag-write", "--track2", "42"], {"tracks": [{"track": int, "bits": int}], "done": bool},
             lambda out: out["tracks"] == [{"track": 2, "bits": 25}]),
            (["report", "-o", str(report)], {"file": str, "bytes": int},
             lambda out: out["bytes"] == report.stat().st_size),
            (["backup", "-o", str(backup)], {"file": str, "settings": int}, lambda out: out["settings"] > 80),
            (["test-print", "setup"], {"done": bool}, lambda out: out["done"]),
            (["wifi", "list"], {"networks": [str]},
             lambda out: out["networks"] == ["Workshop", "Front Office", "Café, Guests"]),
            (["wifi", "status"], {"enabled": bool, "network": (str, type(None)), "state": (str, type(None)),
                                  "address": (str, type(None))}, None),
            (["restore-settings"], {"done": bool}, lambda out: out["done"]),
            (["restart"], {"done": bool}, lambda out: out["done"]),
            (["power-down"], {"done": bool}, lambda out: out["done"]),
        ]
        for arguments, shape, check in cases:
            with self.subTest(arguments=arguments):
                output, _ = self.json_document(*arguments)
                self.assertEqual(schema_problems(output, shape), [], output)
                if check:
                    self.assertTrue(check(output), output)
        # The backup file keeps the printer's texts: a restore writes back exactly what was read.
        self.assertEqual(json.loads(backup.read_text())["settings"]["encoding-start"], "300")

    def test_failures_write_an_error_document(self):
        missing = self.folder / "missing.bin"
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        self.addCleanup(silent.close)
        path = self.folder / "overlong.prn"
        path.write_bytes(overlong_track_job())
        backup = self.folder / "backup.json"
        self.assertEqual(cli("backup", "-o", str(backup), printer=self.printer).returncode, 0)
        self.assertEqual(cli("set", "delta-print-power=5", printer=self.printer).returncode, 0)
        cases = [
            # arguments, exit status, words of the message, printer's error code
            (["stauts"], 2, "Did you mean \"status\"?", None),
            (["get"], 2, "Name at least one setting key", None),
            (["update-software", str(missing)], 2, "missing.bin", None),
            (["--ip", "127.0.0.1", "--port", str(silent.getsockname()[1]), "info"], 3, "Cannot open", None),
            (["get", "no-such-key"], 1, "does not know no-such-key", None),
            (["clear-error", "retry"], 1, "still holds an error", None),
            (["--json", "info"], 2, "--json is given more than once", None),
            (["diff", "--backup", str(backup)], 1, "differ", None),
        ]
        self.assertEqual(cli("send-prn", str(path), printer=self.printer).returncode, 0)
        for arguments, status, words, code in cases:
            with self.subTest(arguments=arguments):
                printer = None if arguments[0] == "--ip" else self.printer
                if printer is None:
                    result = cli("--json", *arguments)
                    self.assertEqual(result.returncode, status, result.stderr)
                    document = json.loads(result.stdout)
                    document.pop("schema")
                else:
                    document, result = self.json_document(*arguments, status=status)
                self.assertEqual(schema_problems({"error": document["error"]}, ERROR_DOCUMENT), [], document)
                self.assertEqual(document["error"]["exit"], status)
                self.assertIn(words, document["error"]["message"])
                # The same sentence reaches a person on stderr.
                self.assertIn(document["error"]["message"], result.stderr)

    def test_a_refusal_carries_the_printers_error_record(self):
        # A printer holding a job error refuses the next card; the record travels with the failure.
        path = self.folder / "overlong.prn"
        path.write_bytes(overlong_track_job())
        self.assertEqual(cli("send-prn", str(path), printer=self.printer).returncode, 0)
        document, _ = self.json_document("mag-read", status=1)
        record = document["error"]["printer-error"]
        self.assertEqual(schema_problems(record, ERROR_RECORD), [], record)
        self.assertEqual((record["code"], record["retry-allowed"], record["cancel-allowed"]), (2101, False, True))

    def test_list_entries_have_one_key_set(self):
        result = cli("--json", "list")
        self.assertEqual(result.returncode, 0, result.stderr)
        document = json.loads(result.stdout)
        self.assertEqual(schema_problems(document, {"schema": int, "printers": [
            {"description": (str, type(None)), "location": (str, type(None)), "path": str, "usable": bool,
             "problem": (str, type(None)), "reason": (str, type(None))}]}), [])

    def test_version_names_the_library(self):
        result = cli("--json", "--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        document = json.loads(result.stdout)
        self.assertEqual(schema_problems(document, {"schema": int, "version": str, "library-version": str,
                                                    "qt-version": str}), [])
        self.assertRegex(document["library-version"], r"^\d+\.\d+\.\d+$")
        self.assertIn(document["library-version"], cli("--version").stdout)

    def test_info_and_status_for_people(self):
        result = cli("info", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"Model: +KV718 Duplex\n")
        self.assertRegex(result.stdout, r"System software: +4\.2\.17\n")
        self.assertRegex(result.stdout, r"Capabilities: +mag, duplex, chip, 600dpi, wifi, web-ui\n")
        result = cli("status", printer=self.printer)
        self.assertEqual((result.returncode, result.stdout), (0, "No error.\n"))


class PrinterErrorTest(SimulatorTestCase):
    def test_refused_job_leaves_an_error_that_status_decodes(self):
        # The tool refuses a track over its capacity; a prepared job still gets one to the printer.
        path = self.folder / "overlong.prn"
        path.write_bytes(overlong_track_job())
        self.assertEqual(cli("send-prn", str(path), printer=self.printer).returncode, 0)

        # Showing the record is what status was asked for.
        result = cli("status", printer=self.printer)
        self.assertEqual(result.returncode, 0)
        self.assertIn("Error code:   2101\n", result.stdout)
        self.assertIn("Retry job:    not allowed\n", result.stdout)
        self.assertIn("Cancel job:   allowed\n", result.stdout)

        result = cli("--json", "status", printer=self.printer)
        self.assertEqual(result.returncode, 0)
        error = json.loads(result.stdout)["printer-error"]
        self.assertEqual((error["code"], error["brief"], error["retry-allowed"], error["cancel-allowed"]),
                         (2101, "Print job refused", False, True))
        self.assertIn("num-bits", error["detail"])

        # Restarting forgets the error.
        self.assertEqual(cli("restart", printer=self.printer).returncode, 0)
        self.assertEqual(cli("status", printer=self.printer).returncode, 0)

    def test_restore_settings_restores_the_factory_settings(self):
        self.assertEqual(self.get("delta-print-power"), 2)
        result = cli("restore-settings", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.get("delta-print-power"), 0)

    def test_actions_for_people(self):
        cases = [
            (["power-down"], "The printer is shutting down.\n"),
            (["restart"], "The printer is restarting.\n"),
            (["restore-settings"], "The printer's factory settings are restored.\n"),
        ]
        for arguments, said in cases:
            with self.subTest(arguments=arguments):
                result = cli(*arguments, printer=self.printer)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, said, ""))
        journal = self.journal()
        self.assertIn("power-down: 2", journal)
        self.assertIn("load: 1", journal)

    def test_move_card(self):
        cases = [("standby", "standby"), ("contact", "encoder-module"), ("eject", "other"),
                 ("initialise", "source"), ("to-standby", "standby")]
        for position, reached in cases:
            with self.subTest(position=position):
                result = cli("move-card", position, printer=self.printer)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, "Card position: %s\n" % reached)


class ExchangeFailureTest(SimulatorTestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-cli-test-"))

    def test_faults_in_the_reply(self):
        cases = [
            ("flip-checksum-bit", 3),
            ("drop-in-text", 3),
            ("drop-in-checksum", 3),
            ("oversize-text", 3),
            ("oversize-payload", 3),
            ("garbage-before-reply", 0),
        ]
        for fault, status in cases:
            with self.subTest(fault=fault):
                printer = self.start_printer("--fault", fault)
                result = cli("get", "id-model-name", printer=printer)
                if status == 0:
                    self.assertEqual((result.returncode, result.stdout), (0, "id-model-name=KV718 Duplex\n"))
                else:
                    self.assert_one_line_failure(result, status)
                    self.assertIn("No valid reply from the printer 127.0.0.1:%d" % printer.port, result.stderr)

    def test_no_printer_at_the_address(self):
        # A port this test holds without listening: nobody else can take it
        # meanwhile, and a connection to it is refused.
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as held:
            held.bind(("127.0.0.1", 0))
            port = held.getsockname()[1]
            result = cli("--ip", "127.0.0.1", "--port", str(port), "status")
        self.assert_one_line_failure(result, 3)
        self.assertIn("Cannot open the printer 127.0.0.1:%d" % port, result.stderr)


class TraceTest(SimulatorTestCase):
    def test_trace_records_frames_and_masks_the_wifi_password(self):
        ssid, password = b"Workshop", b"solder-fumes-42"
        trace = self.folder / "wifi.trace"
        result = subprocess.run([CLI, "--yes", "--ip", "127.0.0.1", "--port", str(self.printer.port), "--trace", str(trace),
                                 "wifi", "join", ssid.decode(), "--password-stdin"],
                                input=password.decode() + "\n", capture_output=True, encoding="utf-8", timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        text = trace.read_text(encoding="utf-8")
        self.assertNotIn(password.hex(), text)
        self.assertNotIn(password.decode(), text)
        self.assertIn('<param id="wifi-network">%s,********</param>' % ssid.hex(), text)
        stamp = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"
        self.assertRegex(text, stamp + r" -> frame: text \d+ bytes, payload 0 bytes, checksum [0-9A-F]{8} \(matches\)")
        self.assertRegex(text, stamp + r" <- frame: .*\(matches\)\n +<prn>\n +<set-response>")
        self.assertEqual(stat.S_IMODE(trace.stat().st_mode), 0o600)
        self.assertNotIn(password.hex(), result.stdout + result.stderr)

    def test_trace_shows_a_damaged_reply(self):
        printer = self.start_printer("--fault", "flip-checksum-bit")
        trace = self.folder / "damaged.trace"
        result = cli("--trace", str(trace), "status", printer=printer)
        self.assertEqual(result.returncode, 3)
        self.assertIn("(DOES NOT MATCH)", trace.read_text(encoding="utf-8"))


class MagneticStripeTest(SimulatorTestCase):
    def test_write_then_read_gives_the_texts_back(self):
        cases = [
            (["--track1", "ABC 123", "--track2", "4000123456789", "--track3", "99"], [],
             ["%ABC 123?", ";4000123456789?", ";99?"]),
            (["--track1", "ABC", "--no-sentinels"], [], ["ABC", None, None]),
            (["--track2", "1", "--coercivity", "low"], [], [None, ";1?", None]),
            (["--jis2", "--track1", "123"], ["--jis2"], ["\x7f123\x7f"]),
        ]
        for write, read, texts in cases:
            with self.subTest(write=write):
                result = cli("mag-write", *write, printer=self.printer)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith("Encoded track"), result.stdout)
                tracks = self.run_json("mag-read", *read)["tracks"]
                self.assertEqual([track["text"] for track in tracks], texts)
                self.assertTrue(all(track["lrc-ok"] for track in tracks if track["bits"]), tracks)

    def test_read_for_people_shows_the_lrc(self):
        self.assertEqual(cli("mag-write", "--track2", "1", printer=self.printer).returncode, 0)
        result = cli("mag-read", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "Track 1: (no data)\nTrack 2: ;1?  LRC 5 (check passed)\nTrack 3: (no data)\n")


class TransferTest(SimulatorTestCase):
    def test_report_is_a_zip_archive(self):
        path = self.folder / "report.zip"
        result = cli("report", "-o", str(path), printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(path) as archive:
            self.assertIsNone(archive.testzip())
            self.assertIn("version.txt", archive.namelist())
            self.assertIn(b"4.2.17", archive.read("version.txt"))

    def test_report_into_a_missing_folder_is_refused_before_asking(self):
        result = cli("report", "-o", str(self.folder / "missing" / "r.zip"), printer=self.printer)
        self.assertEqual(result.returncode, 2)
        self.assertIn("Cannot write", result.stderr)

    def test_update_software_refuses_files_that_are_no_update(self):
        cases = {
            "notes.xml": b'<?xml version="1.0"?><notes>firmware 5</notes>\n',
            "frame.prn": frame('<?xml version="1.0"?><prn><get/><binary-size>0</binary-size></prn>'),
            "empty.bin": b"",
        }
        for name, content in cases.items():
            with self.subTest(file=name):
                path = self.folder / name
                path.write_bytes(content)
                trace = self.folder / (name + ".trace")
                result = cli("--trace", str(trace), "update-software", str(path), printer=self.printer)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertRegex(result.stderr, "nothing was sent|is empty")
                self.assertNotIn(" -> ", trace.read_text(encoding="utf-8"))
                self.assertEqual(self.get("id-version-system"), "4.2.17")
        self.assertNotIn("update-software", self.journal())

    def test_update_software_installs_an_image(self):
        cases = {
            "image.bin": b"\x7fIMG id-version-system=5.0.1 \x00\x01\x02",
            "image.prn": frame('<?xml version="1.0"?><prn><update-software/><binary-size>24</binary-size></prn>',
                               b"id-version-system=5.1.0 "),
        }
        for name, content in cases.items():
            with self.subTest(file=name):
                path = self.folder / name
                path.write_bytes(content)
                result = cli("update-software", str(path), printer=self.printer)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = re.search(rb"id-version-system=([0-9.]+)", content).group(1).decode()
                self.assertEqual(self.get("id-version-system"), expected)

    def test_update_software_wait_shows_the_versions(self):
        path = self.folder / "image.bin"
        path.write_bytes(b"\x7fIMG id-version-system=5.0.1 \x00")
        result = cli("update-software", "--wait", str(path), printer=self.printer)
        self.assertEqual((result.returncode, result.stdout), (0, "System software: 4.2.17 -> 5.0.1\n"), result.stderr)
        path.write_bytes(b"\x7fIMG id-version-system=5.0.2 \x00")
        document = self.run_json("update-software", "--wait", str(path))
        self.assertEqual((document["version-before"], document["version-after"]), ("5.0.1", "5.0.2"))

    def test_update_software_must_fit_the_printer(self):
        # The default printer is a KV718 Duplex running 4.2.17.
        cases = [
            # label, refusal on stderr, the option that lifts it, version once installed with it
            (b"id-version-system=5.0.1\nid-model-name=KV518 Simplex",
             "\"{path}\" is software for KV518 Simplex, not for this printer's model (KV718 Duplex); nothing was sent."
             " --force sends it anyway.", "--force", "5.0.1"),
            (b"id-version-system=4.1.9",
             "\"{path}\" holds version 4.1.9, older than the 4.2.17 the printer runs; nothing was sent."
             " --allow-older installs it anyway.", "--allow-older", "4.1.9"),
            (b"id-version-system=4.2.17",
             "The printer already runs 4.2.17, the version in \"{path}\"; nothing was sent."
             " --reinstall installs it again.", "--reinstall", "4.2.17"),
        ]
        for label, refusal, option, installed in cases:
            with self.subTest(option=option):
                path = self.folder / ("kv-%s.bin" % option.strip("-"))
                path.write_bytes(b"\x7fIMG " + label + b"\n\x00\x01")
                result = cli("update-software", "--wait", str(path), printer=self.printer)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.splitlines()[0],
                                 "corvanta-cli: " + refusal.replace("{path}", str(path)))
                # The other options lift only their own rule.
                for other in {"--force", "--allow-older", "--reinstall"} - {option}:
                    self.assertEqual(cli("update-software", other, str(path), printer=self.printer).returncode, 2)
                printer = self.start_printer()
                result = cli("update-software", option, str(path), printer=printer)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.get("id-version-system", printer=printer), installed)
        self.assertNotIn("update-software", self.journal())
        self.assertEqual(self.get("id-version-system"), "4.2.17")

    def test_send_prn_sends_the_frames_unchanged(self):
        # A magnetic job as a ready frame: track 2 holding ";1?" and its LRC.
        job = frame('<?xml version="1.0"?><prn><card><card-options><copies>1</copies></card-options>'
                    '<mag-options><format>iso</format><track-options track="2"><num-bits>20</num-bits>'
                    '</track-options></mag-options></card><binary-size>3</binary-size></prn>',
                    bytes([0xD4, 0x3F, 0x50]))
        path = self.folder / "job.prn"
        path.write_bytes(job)
        result = cli("send-prn", str(path), printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("(%d bytes)" % len(job), result.stdout)
        tracks = self.run_json("mag-read")["tracks"]
        self.assertEqual(tracks[1]["text"], ";1?")

        path.write_bytes(b"")
        self.assertEqual(cli("send-prn", str(path), printer=self.printer).returncode, 2)


def unpack_everything(archive_path, folder):
    """Every file of a ZIP archive, and of the archives inside it, under `folder` (names checked first)."""
    files = []
    with zipfile.ZipFile(archive_path) as archive:
        for name in archive.namelist():
            target = (folder / name).resolve()
            assert target.is_relative_to(folder.resolve()), name
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(archive.read(name))
            files.append(target)
            if name.endswith(".zip"):
                inner = folder / (name + ".d")
                inner.mkdir()
                files += unpack_everything(target, inner)
    return files


class SupportBundleTest(SimulatorTestCase):
    SECRET_SETTING = "web-admin-password"
    SECRET = "Kx-secret-9431"

    def start_bundle_printer(self, bundle):
        """printersim started from `bundle`, and what it printed about it."""
        simulator = Simulator(self.folder, "--from-bundle", str(bundle))
        self.addCleanup(simulator.stop)
        return simulator

    def support_bundle(self, printer, name="bundle.zip"):
        path = self.folder / name
        result = cli("--json", "support-bundle", "-o", str(path), printer=printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        return path, json.loads(result.stdout)

    def test_a_bundle_starts_a_printer_that_answers_as_the_original(self):
        original = self.start_printer(changes={
            "id-printer-serial": {"value": "KV7185550123"},
            "id-version-system": {"value": "4.3.2"},
            "operation-watermark-slots": {"value": "6"},
            "stats-total-cards": {"value": "48213"},
            "stats-cards-since-cleaned": {"value": "731"},
        })
        self.assertEqual(cli("set", "delta-print-power=-3", "contactless-offset=31250", "ui-language=fr_FR",
                             printer=original).returncode, 0)
        job = self.folder / "overlong.prn"
        job.write_bytes(overlong_track_job())
        self.assertEqual(cli("send-prn", str(job), printer=original).returncode, 0)

        bundle, document = self.support_bundle(original)
        self.assertEqual(stat.S_IMODE(bundle.stat().st_mode), 0o600)
        self.assertEqual(document["file"], str(bundle))
        self.assertEqual(document["bytes"], bundle.stat().st_size)
        self.assertEqual([entry["name"] for entry in document["files"]],
                         ["README.txt", "printer.json", "settings-backup.json", "report.zip", "doctor.json"])
        self.assertEqual(document["printer-error"]["code"], 2101)
        with zipfile.ZipFile(bundle) as archive:
            self.assertIsNone(archive.testzip())
            manifest = json.loads(archive.read("manifest.json"))
            self.assertEqual([(entry["name"], entry["size"]) for entry in manifest["files"]],
                             [(entry.filename, entry.file_size) for entry in archive.infolist()[1:]])
            doctor = json.loads(archive.read("doctor.json"))
            self.assertTrue(doctor["usable"], doctor)
            self.assertEqual([step["check"] for step in doctor["steps"]], ["connect", "error-read", "version"])

        copy = self.start_bundle_printer(bundle)
        first, second = self.folder / "first.json", self.folder / "second.json"
        self.assertEqual(cli("backup", "-o", str(first), printer=original).returncode, 0)
        self.assertEqual(cli("backup", "-o", str(second), printer=copy).returncode, 0)
        settings = json.loads(first.read_text())["settings"]
        self.assertEqual(json.loads(second.read_text())["settings"], settings)
        self.assertEqual((settings["id-printer-serial"], settings["operation-watermark-slots"],
                          settings["stats-total-cards"], settings["delta-print-power"]),
                         ("KV7185550123", "6", "48213", "-3"))
        for command in (["status"], ["info"]):
            with self.subTest(command=command):
                self.assertEqual(self.run_json(*command, printer=copy), self.run_json(*command, printer=original))
        self.assertEqual(self.run_json("status", printer=copy)["printer-error"]["code"], 2101)
        # The Glintmark page's slots and the software page's version come from those settings.
        self.assertEqual(self.run_json("get", "id-version-system", printer=copy)["id-version-system"], "4.3.2")
        self.assertEqual(cli("glintmark", "upload", "6", str(DATA / "glintmark.jpg"), printer=copy).returncode, 0)

    def test_the_bundle_holds_no_secret_given_during_the_session(self):
        data = PRINTER_DATA.replace(
            "</printer>", '  <setting key="%s" value="" max-length="64"/>\n</printer>' % self.SECRET_SETTING)
        description = self.folder / "with-secret.xml"
        description.write_text(data, encoding="utf-8")
        cards = self.folder / "secret-cards"
        cards.mkdir()
        printer = Simulator(cards, settings=description)
        self.addCleanup(printer.stop)
        wifi_password = "reception2024"
        joined = subprocess.run([CLI, "--yes", "--ip", "127.0.0.1", "--port", str(printer.port),
                                 "wifi", "join", "Front Office", "--password-stdin"],
                                input=wifi_password + "\n", capture_output=True, encoding="utf-8", timeout=60)
        self.assertEqual(joined.returncode, 0, joined.stderr)
        self.assertEqual(cli("set", "%s=%s" % (self.SECRET_SETTING, self.SECRET), printer=printer).returncode, 0)

        bundle, _ = self.support_bundle(printer)
        unpacked = self.folder / "unpacked"
        unpacked.mkdir()
        files = unpack_everything(bundle, unpacked)
        names = {str(path.relative_to(unpacked.resolve())) for path in files}
        self.assertIn("report.zip.d/settings.txt", names)
        for path in files:
            with self.subTest(file=path.name):
                content = path.read_bytes()
                for secret in (self.SECRET, wifi_password):
                    self.assertNotIn(secret.encode(), content)
                    self.assertNotIn(secret.encode().hex().encode(), content)
        # The printer's report names the setting, masked: the search above looked where the secret was.
        report_settings = (unpacked / "report.zip.d" / "settings.txt").read_text(encoding="utf-8")
        self.assertIn("%s=********\n" % self.SECRET_SETTING, report_settings)
        self.assertIn("what masking cannot promise", (unpacked / "README.txt").read_text().lower())

    def test_default_name_and_a_planted_link(self):
        result = subprocess.run([CLI, "--ip", "127.0.0.1", "--port", str(self.printer.port), "support-bundle"],
                                cwd=self.folder, capture_output=True, encoding="utf-8", timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        made = [path.name for path in self.folder.glob("support-bundle-*")]
        self.assertEqual(len(made), 1, made)
        self.assertRegex(made[0], r"^support-bundle-KV7180042137-\d{8}-\d{6}\.zip$")
        self.assertIn("Saved the support bundle to %s" % made[0], result.stdout)

        # A link planted under the name is never followed: the file it leads to is kept.
        victim = self.folder / "victim.txt"
        victim.write_text("keep me")
        link = self.folder / "planted.zip"
        link.symlink_to(victim)
        result = cli("support-bundle", "-o", str(link), printer=self.printer)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("planted.zip\": it is a symbolic link", result.stderr.splitlines()[0])
        self.assertEqual(victim.read_text(), "keep me")
        self.assertTrue(link.is_symlink())

    def test_masked_secrets_start_empty_and_the_log_says_so(self):
        bundle, _ = self.support_bundle(self.printer)
        with zipfile.ZipFile(bundle) as archive:
            files = {name: archive.read(name) for name in archive.namelist()}
        # As a bundle of a printer that was joining a network holds its order: the password masked.
        backup = json.loads(files["settings-backup.json"])
        backup["settings"]["wifi-network"] = "576f726b73686f70,********"
        files["settings-backup.json"] = json.dumps(backup).encode()
        manifest = json.loads(files.pop("manifest.json"))
        manifest["files"] = [{"name": name, "size": len(data), "crc32": "%08x" % zlib.crc32(data)}
                             for name, data in files.items()]
        masked = self.folder / "masked.zip"
        with zipfile.ZipFile(masked, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("manifest.json", json.dumps(manifest))
            for name, data in files.items():
                archive.writestr(name, data)

        cards = self.folder / "masked-cards"
        cards.mkdir()
        process = subprocess.Popen([SIMULATOR, "--port", "0", "--output", str(cards), "--from-bundle", str(masked)],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (process.terminate(), process.communicate(timeout=30)))
        said = []
        for line in process.stdout:
            said.append(line)
            if line.startswith("TCP: "):
                port = int(line.rsplit(":", 1)[1])
                break
        self.assertIn("Bundle: wifi-network was masked in the bundle and starts empty\n", said, said)
        copy = type("Printer", (), {"port": port})()
        self.assertEqual(self.run_json("get", "wifi-network", printer=copy)["wifi-network"], None)
        self.assertEqual(self.run_json("get", "id-printer-serial", printer=copy)["id-printer-serial"], "KV7180042137")

    def test_a_damaged_or_hostile_bundle_is_refused_with_exit_2(self):
        bundle, _ = self.support_bundle(self.printer)
        whole = bundle.read_bytes()
        with zipfile.ZipFile(bundle) as archive:
            files = {name: archive.read(name) for name in archive.namelist()}
        manifest = json.loads(files["manifest.json"])

        def rebuilt(name, changes=None, extra=()):
            path = self.folder / name
            with warnings.catch_warnings(), zipfile.ZipFile(path, "w") as archive:
                warnings.simplefilter("ignore")  # the duplicate name is the point
                changed = dict(manifest, **(changes or {}))
                archive.writestr("manifest.json", json.dumps(changed))
                for member, data in list(files.items())[1:]:
                    archive.writestr(member, data)
                for member, data in extra:
                    archive.writestr(member, data)
            return path

        truncated = self.folder / "truncated.zip"
        truncated.write_bytes(whole[:len(whole) * 2 // 3])
        cases = [
            ("truncated", truncated, "end record is missing"),
            ("newer version", rebuilt("newer.zip", {"version": 2}), "schema version 2; this program reads version 1"),
            ("climbing path", rebuilt("climbing.zip", extra=[("../../escaped.txt", b"x")]), "climbs out of its folder"),
            ("duplicate name", rebuilt("duplicate.zip", extra=[("printer.json", b"{}")]), "twice"),
            ("no such file", self.folder / "missing.zip", "Cannot read"),
        ]
        for label, path, sentence in cases:
            with self.subTest(label):
                work = self.folder / ("work-" + label.replace(" ", "-")) / "inner"
                work.mkdir(parents=True)
                result = subprocess.run([SIMULATOR, "--port", "0", "--from-bundle", str(path)], cwd=work,
                                        capture_output=True, encoding="utf-8", timeout=30)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(sentence, result.stderr)
                self.assertEqual(list(work.parent.rglob("*")), [work])


class InterruptTest(SimulatorTestCase):
    """Ctrl-C stops at once, says what it cut short and what the printer holds, and exits 130."""

    def test_interrupted_commands(self):
        image = self.folder / "update.bin"
        image.write_bytes(b"KVIMG\x01id-version-system=5.0.1\0id-model-name=KV718 Duplex\0" + bytes(200000))
        cases = [
            # printersim options, arguments, words of the last line on stderr
            (["--fault", "late-reply", "--late-reply-delay", "20000"], ["update-software", str(image)],
             "Interrupted before the software update was sent; the printer runs the software it ran."),
            (["--fault", "late-reply", "--late-reply-delay", "20000"], ["--json", "update-software", str(image)],
             "Interrupted before the software update was sent"),
        ]
        for options, arguments, words in cases:
            with self.subTest(arguments=arguments):
                printer = self.start_printer(*options)
                process = subprocess.Popen([CLI, "--yes", "--ip", "127.0.0.1", "--port", str(printer.port)]
                                           + arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           encoding="utf-8")
                # The tool is waiting for the late reply once the fault fired.
                self.assertTrue(printer.wait_for_output("Fault: ").strip())
                process.send_signal(signal.SIGINT)
                interrupted = time.monotonic()
                out, err = process.communicate(timeout=60)
                self.assertLess(time.monotonic() - interrupted, 2)
                self.assertEqual(process.returncode, 130, err)
                self.assertIn(words, err.splitlines()[-1])
                if "--json" in arguments:
                    self.assertEqual(json.loads(out)["error"]["exit"], 130)


class SensorsTest(SimulatorTestCase):
    def test_watch_repeats_every_half_second(self):
        result = cli("--json", "sensors", "--watch", "--count", "3", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        readings = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(len(readings), 3)
        self.assertTrue(all(reading["sensors"]["sensor-opto-cam"] is True for reading in readings))
        times = [time.mktime(time.strptime(r["time"][:19], "%Y-%m-%dT%H:%M:%S")) + float(r["time"][19:23])
                 for r in readings]
        self.assertGreaterEqual(times[2] - times[0], 0.95)

    def test_watch_in_json_is_one_document_per_line_to_the_end(self):
        printer = self.start_printer()
        process = subprocess.Popen([CLI, "--json", "--ip", "127.0.0.1", "--port", str(printer.port), "sensors",
                                    "--watch"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
        first = process.stdout.readline()
        printer.process.kill()
        printer.process.communicate(timeout=30)
        out, _ = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 3)
        lines = [first] + out.splitlines()
        documents = [json.loads(line) for line in lines]
        self.assertIn("sensors", documents[0])
        self.assertEqual(documents[-1]["error"]["exit"], 3)

    def test_watch_stops_cleanly_when_interrupted(self):
        process = subprocess.Popen([CLI, "--ip", "127.0.0.1", "--port", str(self.printer.port), "sensors",
                                    "--watch"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
        reading = [process.stdout.readline()]
        while reading[-1] and not reading[-1].startswith("Board type:"):
            reading.append(process.stdout.readline())
        self.assertRegex(reading[0], r"^\d{4}-\d\d-\d\dT")
        self.assertIn("Printhead temperature (°C): 31\n", reading)
        process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=30)
        self.assertEqual((process.returncode, err), (0, ""))


def add_usb_device(root, port, vendor=VENDOR):
    """A USB device as sysfs shows it whether or not a driver is bound: no printer-class node yet."""
    device = root / "sys" / "devices" / "pci0000:00" / "usb1" / port
    (device / (port + ":1.0")).mkdir(parents=True)
    (device / "idVendor").write_text(vendor + "\n")
    (device / "product").write_text("KV718 Duplex\n")
    devices = root / "sys" / "bus" / "usb" / "devices"
    devices.mkdir(parents=True, exist_ok=True)
    (devices / port).symlink_to(os.path.relpath(device, devices))
    return device


class FakeUsbTreeTestCase(SimulatorTestCase):
    """A fake sysfs tree whose device nodes are the simulators' pseudo-terminals."""

    def setUp(self):
        super().setUp()
        self.root = self.folder / "usb"
        (self.root / "sys" / "class" / "usbmisc").mkdir(parents=True)
        (self.root / "dev" / "usb").mkdir(parents=True)
        self.environment = dict(os.environ, VERACOMMS_SYSFS_ROOT=str(self.root / "sys"),
                                VERACOMMS_DEV_ROOT=str(self.root / "dev"))

    def add_printer(self, name, port, target, vendor=VENDOR):
        device = add_usb_device(self.root, port, vendor)
        class_device = device / (port + ":1.0") / "usbmisc" / name
        class_device.mkdir(parents=True)
        (class_device / "uevent").write_text("MAJOR=180\nMINOR=0\nDEVNAME=usb/%s\n" % name)
        (class_device / "device").symlink_to("../..")
        link = self.root / "sys" / "class" / "usbmisc" / name
        link.symlink_to(os.path.relpath(class_device, link.parent))
        node = self.root / "dev" / "usb" / name
        node.symlink_to(target)
        return str(node)

    def run_usb(self, *arguments):
        return subprocess.run([CLI] + list(arguments), capture_output=True, encoding="utf-8", timeout=60,
                              env=self.environment)



class UsbSelectionTest(FakeUsbTreeTestCase):
    """Discovery through the fake tree."""

    def test_list_and_the_only_printer(self):
        node = self.add_printer("lp0", "1-1.4", self.printer.pty)
        self.add_printer("lp1", "1-2", "/dev/null", vendor="0001")
        result = self.run_usb("--json", "list")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout),
                         {"schema": 1, "printers": [{"description": "Kestrum KV718 Duplex (KV7180042137)",
                                                     "location": "1-1.4", "path": node, "usable": True,
                                                     "problem": None, "reason": None}]})
        result = self.run_usb("list")
        self.assertRegex(result.stdout, r"^Kestrum KV718 Duplex \(KV7180042137\) +1-1\.4 +%s\n$" % re.escape(node))
        for arguments in (["get", "id-model-name"], ["--usb", node, "get", "id-model-name"]):
            with self.subTest(arguments=arguments):
                result = self.run_usb(*arguments)
                self.assertEqual((result.returncode, result.stdout), (0, "id-model-name=KV718 Duplex\n"))

    def test_no_printer_or_several(self):
        result = self.run_usb("list")
        self.assertEqual((result.returncode, result.stdout), (0, "No USB printers found.\n"))
        result = self.run_usb("status")
        self.assert_one_line_failure(result, 3)
        self.assertIn("No USB printer found", result.stderr)

        second = self.start_printer()
        first_node = self.add_printer("lp0", "1-1", self.printer.pty)
        second_node = self.add_printer("lp1", "1-2", second.pty)
        result = self.run_usb("status")
        self.assertEqual(result.returncode, 2)
        self.assertIn("2 USB printers found; choose one with --usb PATH", result.stderr)
        self.assertIn(first_node, result.stderr)
        self.assertIn(second_node, result.stderr)

    def test_a_missing_device_path(self):
        result = self.run_usb("--usb", str(self.root / "dev" / "usb" / "lp7"), "status")
        self.assert_one_line_failure(result, 3)
        self.assertIn("No such file or directory", result.stderr)

class HostileInputTest(SimulatorTestCase):
    """Input that would harm a printer is refused before the printer is contacted."""

    def sparse(self, name, size):
        path = self.folder / name
        with open(path, "wb") as file:
            file.truncate(size)
        return str(path)

    def test_refused_before_the_printer_is_contacted(self):
        fifo = self.folder / "pipe.bin"
        os.mkfifo(fifo)
        # What a software update, a print or a stripe may hold is in the
        # shared tables (SharedRefusalsTest, FileOperationsTest); these are
        # the files no command reads and the options only the tool has.
        cases = [
            # arguments, what the one line on stderr must say
            (["update-software", str(fifo)], "is a named pipe"),
            (["restore", str(fifo)], "is a named pipe"),
            (["send-prn", str(fifo)], "is a named pipe"),
            (["update-software", "/dev/zero"], "is a device"),
            (["restore", "/dev/zero"], "is a device"),
            (["send-prn", "/dev/zero"], "is a device"),
            (["update-software", self.sparse("big.bin", 300 * 1000 * 1000)], "larger than 100 MiB"),
            (["send-prn", self.sparse("huge.prn", 3 << 30)], "larger than 100 MiB"),
            (["restore", str(self.folder)], "is a folder"),
            (["mag-write", "--track2", "1", "--track2", "2"], "--track2 is given more than once"),
            (["set", "wifi-network=%s,%s" % (b"Workshop".hex(), b"pw".hex())], "wifi join"),
        ]
        for arguments, said in cases:
            with self.subTest(arguments=[a[:30] for a in arguments]):
                trace = self.folder / "refused.trace"
                result = cli("--trace", str(trace), *arguments, printer=self.printer, timeout=20)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith("corvanta-cli: "), result.stderr)
                self.assertIn(said, result.stderr.splitlines()[0])
                self.assertNotIn("session opened", trace.read_text(encoding="utf-8"))
        journal = self.journal()
        self.assertNotIn("update-software", journal)
        self.assertEqual(self.get("id-version-system"), "4.2.17")

    def test_force_sends_an_unnamed_update(self):
        image = self.folder / "firmware-5.0.1"
        image.write_bytes(b"\x7fIMG id-version-system=5.0.1 \x00\x01\x02")
        self.assertEqual(cli("update-software", str(image), printer=self.printer).returncode, 2)
        result = cli("update-software", "--force", str(image), printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.get("id-version-system"), "5.0.1")


class ServiceCommandsTest(SimulatorTestCase):
    def test_clear_error_needs_an_action_the_error_allows(self):
        path = self.folder / "overlong.prn"
        path.write_bytes(overlong_track_job())
        self.assertEqual(cli("send-prn", str(path), printer=self.printer).returncode, 0)
        # The job may be cancelled, not retried: retrying leaves the error standing.
        result = cli("clear-error", "retry", printer=self.printer)
        self.assertEqual(result.returncode, 1)
        self.assertIn("The printer still holds an error: 2101", result.stderr)
        self.assertIn("retry is not allowed", result.stderr)
        self.assertIn("2101", cli("status", printer=self.printer).stdout)
        self.assertEqual(self.run_json("clear-error", "cancel"), {"done": True})
        self.assertEqual(cli("status", printer=self.printer).stdout, "No error.\n")

    def test_test_print_calibrate_and_language(self):
        result = cli("test-print", "skew", printer=self.printer)
        self.assertEqual((result.returncode, result.stdout), (0, "Test card printed.\n"))
        calibration = self.run_json("calibrate-dye")
        self.assertIn("print-dye-current", calibration)
        self.assertEqual(self.run_json("language", "fr"), {"ui-language": "fr"})
        self.assertEqual(self.get("ui-language"), "fr")
        result = cli("language", printer=self.printer)
        self.assertEqual((result.returncode, result.stdout), (0, "ui-language=fr\n"))
        journal = self.journal()
        self.assertIn("test-print: 1", journal)
        self.assertIn("calibrate-dye-ctrl", journal)

    def test_a_language_the_printer_does_not_keep(self):
        printer = self.start_printer(changes={"ui-language": {"read-only": "true"}})
        result = cli("language", "de", printer=printer)
        self.assertEqual(result.returncode, 1)
        self.assertIn('kept ui-language="en_GB" (asked for "de")', result.stderr)


class PrintTest(SimulatorTestCase):
    def setUp(self):
        super().setUp()
        self.image = self.folder / "badge.png"
        # Glintmark JPEG from the test data, re-saved as PNG by the printer's own preview.
        result = cli("glintmark", "upload", "1", str(DATA / "glintmark.jpg"), printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(cli("glintmark", "preview", "1", "-o", str(self.image), printer=self.printer).returncode, 0)

    def cards(self):
        folder = max((path for path in self.folder.iterdir() if path.name.startswith("cards-")),
                     key=lambda path: path.name)
        return sorted(folder.glob("card-*-side0.png"))

    def test_file_names_that_are_not_utf8(self):
        # The name is bytes the file system keeps as they are; the file is found by them.
        folder = os.fsencode(str(self.folder))
        image = folder + b"/bad\xffname.png"
        os.link(self.image, image)
        update = folder + b"/new\xfe.bin"
        pathlib.Path(os.fsdecode(update)).write_bytes(b"\x7fIMG id-version-system=5.0.1 \x00")
        report, backup, other, preview = (folder + name for name in
                                          [b"/rep\xff.zip", b"/b\xfe.json", b"/b\xfd.json", b"/p\xfc.png"])
        cases = [
            # arguments, what the printer then shows
            ([b"print", image], lambda: len(self.cards()) == 1),
            ([b"update-software", update], lambda: self.get("id-version-system") == "5.0.1"),
            # Saved under the very bytes given; a second such name is another file.
            ([b"report", b"-o", report], lambda: zipfile.is_zipfile(os.fsdecode(report))),
            ([b"backup", b"-o", backup], lambda: os.path.exists(backup)),
            ([b"backup", b"-o", other], lambda: os.path.exists(backup) and os.path.exists(other)),
            ([b"glintmark", b"preview", b"1", b"-o", preview],
             lambda: open(preview, "rb").read(8) == b"\x89PNG\r\n\x1a\n"),
        ]
        for arguments, done in cases:
            with self.subTest(command=arguments[0]):
                result = subprocess.run([CLI, "--yes", "--ip", "127.0.0.1", "--port", str(self.printer.port)]
                                        + arguments, capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(done())
        self.assertEqual([name for name in os.listdir(folder) if "\ufffd".encode() in name], [])

    def test_print_with_the_setup_pages_options(self):
        cases = [
            ([], 1, (1013, 642)),
            (["--copies", "2", "--card-size", "cr79"], 2, (991, 615)),
            (["--card-size", "ext109", "--no-colour", "--resin"], 1, (1287, 642)),
            (["--resin", "--600dpi", "--overcoat", "--glintmark", "1"], 1, (2026, 1284)),
        ]
        for options, copies, size in cases:
            with self.subTest(options=options):
                before = len(self.cards())
                result = cli("print", *options, str(self.image), printer=self.printer)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                made = self.cards()[before:]
                self.assertEqual(len(made), copies)
                self.assertEqual(png_size(made[-1]), size)

    def test_panels_start_as_on_the_setup_page(self):
        # The page starts with colour alone; the same file must give the same card from both.
        def card(*options):
            before = len(self.cards())
            result = cli("print", *options, str(self.image), printer=self.printer)
            self.assertEqual(result.returncode, 0, result.stderr)
            return self.cards()[before:][-1].read_bytes()

        colour_only = card()
        self.assertEqual(card("--no-resin", "--no-overcoat"), colour_only)
        self.assertNotEqual(card("--resin"), colour_only)
        result = cli("print", "--resin", "--no-resin", str(self.image), printer=self.printer)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("--resin and --no-resin", result.stderr)

    def test_print_in_json_says_done(self):
        # What a print refuses is in the shared table (SharedRefusalsTest).
        self.assertEqual(self.run_json("print", str(self.image))["done"], True)
        self.assertEqual(len(self.cards()), 1)


CASES = pathlib.Path(__file__).resolve().parents[3] / "operations" / "tests" / "cases"


class SharedRefusalsTest(SimulatorTestCase):
    """The cases the window's pages refuse, refused by the tool with the same sentence and nothing sent."""

    def printer_for(self, case):
        changes = {key: {"value": value} for key, value in case.get("printer", {}).items()}
        return self.start_printer(changes=changes) if changes else self.printer

    def assert_refused(self, arguments, case, sentence):
        printer = self.printer_for(case)
        trace = self.folder / "refused.trace"
        result = cli("--trace", str(trace), *arguments, printer=printer, timeout=20)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stderr.splitlines()[0], "corvanta-cli: " + sentence)
        # Only what the printer says of itself may have been read: no job.
        self.assertNotIn("<card>", trace.read_text(encoding="utf-8", errors="replace"))
        if "printer" not in case:
            self.assertNotIn("session opened", trace.read_text(encoding="utf-8", errors="replace"))

    def test_magnetic_writes(self):
        for case in mag_write_cases():
            with self.subTest(case=case["name"]):
                arguments = mag_write_arguments(case)
                if "refusal" in case:
                    self.assert_refused(arguments, case, case["refusal"])
                    continue
                # Accepted: what reads back is what was written.
                result = cli(*arguments, printer=self.printer)
                self.assertEqual(result.returncode, 0, result.stderr)
                jis2 = case.get("jis2", False)
                tracks = self.run_json("mag-read", *(["--jis2"] if jis2 else []))["tracks"]
                for number, (written, read) in enumerate(zip(case["tracks"], tracks), start=1):
                    if not written:
                        self.assertEqual(read["bits"], 0)
                        continue
                    start, end = ("\x7f", "\x7f") if jis2 else ("%" if number == 1 else ";", "?")
                    framed = start + written + end if case.get("autoSentinels", True) else written
                    self.assertEqual((read["text"], read["lrc-ok"]), (framed, True))

    def test_image_prints(self):
        pictures = self.folder / "pictures"
        pictures.mkdir()
        makers = {
            "picture": lambda path: path.write_bytes((DATA / "glintmark.jpg").read_bytes()),
            "huge": lambda path: path.write_bytes(png_of_size(10000, 8000)),
            "text": lambda path: path.write_text("not a picture\n"),
            "fifo": os.mkfifo,
            "missing": lambda path: None,
        }
        for case in json.loads((CASES / "image_print.json").read_text(encoding="utf-8"))["cases"]:
            with self.subTest(case=case["name"]):
                path = pictures / (case["file"] if case["file"] == "fifo" else case["file"] + ".png")
                if not path.exists() and not path.is_fifo():
                    makers[case["file"]](path)
                arguments = ["print"]
                if "copies" in case:
                    arguments += ["--copies", str(case["copies"])]
                arguments.append("--overcoat" if case.get("overcoat", True) else "--no-overcoat")
                if "glintmark" in case:
                    arguments += ["--glintmark", str(case["glintmark"])]
                if case.get("highDpi"):
                    arguments.append("--600dpi")
                self.assert_refused(arguments + [str(path)], case, case["refusal"].replace("{path}", str(path)))


def png_of_size(width, height):
    """A black-and-white PNG of that size: small on disk, large once decoded."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    row = b"\x00" + bytes((width + 7) // 8)
    header = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * height, 9))
            + chunk(b"IEND", b""))


class GlintmarkTest(SimulatorTestCase):
    def test_upload_then_preview(self):
        output = self.run_json("glintmark", "upload", "2", str(DATA / "glintmark.jpg"))
        self.assertEqual(output, {"slot": 2, "bytes": (DATA / "glintmark.jpg").stat().st_size, "done": True})
        preview = self.folder / "slot2.png"
        output = self.run_json("glintmark", "preview", "2", "-o", str(preview))
        self.assertEqual(png_size(preview), (output["width"], output["height"]))

        # A PNG is refused before it is sent.
        result = cli("glintmark", "upload", "2", str(preview), printer=self.printer)
        self.assertEqual(result.returncode, 2)
        self.assertIn("is not a JPEG (JFIF) picture", result.stderr)


class WifiTest(SimulatorTestCase):
    def wifi(self, *arguments, password=None, printer=None):
        printer = printer or self.printer
        return subprocess.run([CLI, "--yes", "--ip", "127.0.0.1", "--port", str(printer.port), "wifi"] + list(arguments),
                              input=password, capture_output=True, encoding="utf-8", timeout=120)

    def test_list_and_status(self):
        result = self.wifi("list")
        self.assertEqual((result.returncode, result.stdout), (0, "Workshop\nFront Office\nCafé, Guests\n"))
        self.assertEqual(self.run_json("wifi", "status"),
                         {"enabled": True, "network": "Workshop", "state": "ready", "address": "192.168.77.41"})

    def test_join_leave_and_join_hidden(self):
        # The warning before the question: the printer leaves the network it is on (none after a leave).
        cases = [
            (["join", "Front Office", "--password-stdin"], "reception2024\n", 0, "Front Office",
             'The printer leaves "Workshop", the network it is on, to join "Front Office". If it cannot join '
             '(a wrong password, say), it is left on no WiFi network.'),
            (["leave"], None, 0, "",
             'The printer leaves "Front Office", the network it is on, and is then on no WiFi network.'),
            # The printer finds a hidden network only when the order says it is hidden.
            (["join-hidden", "Back Room", "--password-stdin"], "quiet-please\n", 0, "Back Room", None),
            (["join", "Café, Guests", "--password-stdin"], "\n", 0, "Café, Guests",
             'The printer leaves "Back Room", the network it is on, to join "Café, Guests".'),
        ]
        for arguments, password, status, network, warning in cases:
            with self.subTest(arguments=arguments):
                result = self.wifi(*arguments, password=password)
                self.assertEqual(result.returncode, status, result.stderr)
                if warning:
                    self.assertIn("corvanta-cli: " + warning, result.stderr)
                else:
                    self.assertNotIn("the network it is on", result.stderr)
                self.assertIn("Waiting for WiFi...", result.stderr)
                self.assertEqual(self.run_json("wifi", "status")["network"], network)
                if network:
                    self.assertIn("corvanta-cli: WiFi: ready\n", result.stderr)
                    self.assertNotIn("Time elapsed", result.stderr)

    def test_a_join_ends_when_the_printer_gives_up(self):
        cases = [
            # arguments, password, state word, sentence
            (["join", "Front Office"], "not-the-password\n", "auth-failed", "the network refused the password"),
            (["join", "Back Room"], "quiet-please\n", "not-found", "it found no network of that name"),
        ]
        for arguments, password, state, sentence in cases:
            with self.subTest(arguments=arguments):
                result = self.wifi(*arguments, "--password-stdin", password=password)
                self.assertEqual(result.returncode, 1, result.stderr)
                # The printer's own word ended the wait, not the 20 s limit ("timed out" below).
                self.assertIn("WiFi: " + state, result.stderr)
                self.assertIn("The printer could not join the WiFi network: " + sentence, result.stderr)
                self.assertNotIn("timed out", result.stderr)
                self.assertNotIn("OK.", result.stderr)

    def test_a_network_missing_from_the_scan_is_warned_of(self):
        result = self.wifi("join", "Back Room", "--password-stdin", password="quiet-please\n")
        self.assertIn('"Back Room" was not in the printer\'s last scan: the printer leaves its current network '
                      'before it looks for this one.', result.stderr)
        result = self.wifi("join-hidden", "Back Room", "--password-stdin", password="quiet-please\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("last scan", result.stderr)

    def test_joins_refused_before_anything_is_sent(self):
        cases = json.loads((CASES / "wifi_join.json").read_text(encoding="utf-8"))["refused"]
        for case in cases:
            with self.subTest(network=case["network"], password=case["password"]):
                password = "" if case["password"] is None else case["password"] + "\n"
                result = self.wifi("join", case["network"], "--password-stdin", password=password)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith("corvanta-cli: " + case["refusal"] + "\n"), result.stderr)
        self.assertNotIn("set:", self.journal())
        self.assertEqual(self.get("wifi-network"), b"Workshop".hex())

    def test_password_asked_on_the_terminal_without_echo(self):
        status, shown = on_terminal(["--yes", "--ip", "127.0.0.1", "--port", str(self.printer.port), "wifi", "join",
                                     "Front Office"], answer="reception2024")
        self.assertEqual(status, 0, shown)
        self.assertIn("WiFi password for Front Office: ", shown)
        self.assertNotIn("reception2024", shown)
        self.assertEqual(self.get("wifi-network"), b"Front Office".hex())

    def test_interrupted_prompt_gives_the_echo_back(self):
        pid, terminal = pty.fork()
        if pid == 0:
            os.execv(CLI, [CLI, "--ip", "127.0.0.1", "--port", str(self.printer.port), "wifi", "join", "Workshop"])
        prompt = b""
        while b"password" not in prompt:
            select.select([terminal], [], [], 30)
            prompt += os.read(terminal, 1024)
        self.assertFalse(termios.tcgetattr(terminal)[3] & termios.ECHO)
        os.write(terminal, b"\x03")
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), -signal.SIGINT)
        self.assertTrue(termios.tcgetattr(terminal)[3] & termios.ECHO)
        os.close(terminal)
        self.assertNotIn("set:", self.journal())

    def test_no_terminal_and_no_password_stdin(self):
        result = subprocess.run([CLI, "--ip", "127.0.0.1", "--port", str(self.printer.port), "wifi", "join",
                                 "Front Office"], capture_output=True, encoding="utf-8", timeout=60,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("--password-stdin", result.stderr)
        self.assertNotIn("set:", self.journal())


class ProgressBarTest(SimulatorTestCase):
    def test_bar_on_a_terminal_only(self):
        update = self.folder / "image.bin"
        update.write_bytes(b"\x7fIMG id-version-system=5.0.1 " + bytes(300000))
        job = self.folder / "job.prn"
        job.write_bytes(overlong_track_job())
        cases = [
            (["report", "-o", str(self.folder / "report.zip")], "Receiving the report"),
            (["update-software", "--reinstall", str(update)], "Sending the software update"),
            (["send-prn", str(job)], "Sending the print file"),
            (["glintmark", "upload", "1", str(DATA / "glintmark.jpg")], "Sending the image"),
            (["print", "--card-size", "cr79", str(DATA / "glintmark.jpg")], "Sending the card"),
        ]
        printer = ["--yes", "--ip", "127.0.0.1", "--port", str(self.printer.port)]
        for arguments, label in cases:
            with self.subTest(command=arguments[0]):
                self.assertEqual(cli("clear-error", "cancel", printer=self.printer).returncode, 0)
                status, shown = on_terminal(printer + arguments)
                self.assertEqual(status, 0, shown)
                self.assertRegex(shown, re.escape(label) + r" \[#+\] 100% \(")
                self.assertEqual(cli("clear-error", "cancel", printer=self.printer).returncode, 0)
                result = cli(*arguments, printer=self.printer)
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_bar_fits_a_narrow_terminal(self):
        # Every redraw stays on one line shorter than the terminal, so nothing wraps and scrolls.
        update = self.folder / "image.bin"
        update.write_bytes(b"\x7fIMG id-version-system=5.0.1 " + bytes(3000000))
        for columns in [50, 30]:
            with self.subTest(columns=columns):
                status, shown = on_terminal(["--yes", "--ip", "127.0.0.1", "--port", str(self.printer.port),
                                             "update-software", "--reinstall", str(update)], columns=columns)
                self.assertEqual(status, 0, shown)
                redraws = [re.sub(r"\x1b\[K", "", part) for line in shown.split("\n") for part in line.split("\r")
                           if "%" in part]
                self.assertGreater(len(redraws), 0, shown)
                self.assertTrue(all(len(redraw) < columns for redraw in redraws), redraws)
                self.assertIn("100%", redraws[-1])

class PrinterChoiceTest(SimulatorTestCase):
    """The environment names the printer where the options do not; options win."""

    def test_environment_and_option_precedence(self):
        other = self.start_printer(changes={"id-printer-serial": {"value": "KV7189999999"}})
        here, there = str(self.printer.port), str(other.port)
        cases = [
            # environment, options, serial of the printer reached
            ({"CORVANTA_IP": "127.0.0.1", "CORVANTA_PORT": here}, [], "KV7180042137"),
            ({"CORVANTA_IP": "127.0.0.1:" + there}, [], "KV7189999999"),
            ({"CORVANTA_IP": "localhost", "CORVANTA_PORT": there}, [], "KV7189999999"),
            ({"CORVANTA_IP": "127.0.0.1", "CORVANTA_PORT": here}, ["--port", there], "KV7189999999"),
            ({"CORVANTA_IP": "127.0.0.1:" + there}, ["--ip", "127.0.0.1:" + here], "KV7180042137"),
            ({"CORVANTA_IP": "127.0.0.1", "CORVANTA_PORT": there}, ["--ip", "localhost"], "KV7189999999"),
            ({"CORVANTA_USB": "/nonexistent/lp9"}, ["--ip", "localhost:" + here], "KV7180042137"),
            ({}, ["--ip", "127.0.0.1:" + there], "KV7189999999"),
            ({}, ["--ip", "localhost", "--port", here], "KV7180042137"),
        ]
        for environment, options, serial in cases:
            with self.subTest(environment=environment, options=options):
                result = cli("--json", *options, "get", "id-printer-serial", environment={**os.environ, **environment})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(json.loads(result.stdout)["id-printer-serial"], serial)

    def test_environment_mistakes(self):
        cases = [
            # environment, options, exit status, words of the complaint
            ({"CORVANTA_IP": "127.0.0.1", "CORVANTA_USB": "/dev/usb/lp0"}, [], 2, "both set"),
            ({"CORVANTA_IP": "127.0.0.1", "CORVANTA_PORT": "http"}, [], 2, "CORVANTA_PORT"),
            ({"CORVANTA_IP": "300.1.2.3"}, [], 2, "CORVANTA_IP"),
            ({"CORVANTA_USB": "/nonexistent/lp9"}, [], 3, "/nonexistent/lp9"),
            ({}, ["--ip", "no-such-host.invalid"], 3, "Cannot find the printer no-such-host.invalid"),
        ]
        for environment, options, status, words in cases:
            with self.subTest(environment=environment, options=options):
                result = cli(*options, "info", environment={**os.environ, **environment})
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(words, result.stderr)

    def test_timeout_bounds_the_wait_for_a_reply(self):
        stalled = self.start_printer("--fault", "no-reply")
        started = time.monotonic()
        result = cli("--timeout", "1", "info", printer=stalled)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertLess(time.monotonic() - started, 5)


class VerbosityTest(SimulatorTestCase):
    def test_quiet_and_verbose(self):
        # WiFi progress: the procedure's words and states by default, nothing with --quiet,
        # the timings and every exchange only with --verbose.
        cases = [
            ([], ["WiFi: "], ["Time elapsed", "frame:"]),
            (["--quiet"], [], ["WiFi: ", "Time elapsed", "frame:"]),
            (["--verbose"], ["WiFi: ", "Time elapsed", "-> frame:", "<- frame:"], []),
        ]
        for options, present, absent in cases:
            with self.subTest(options=options):
                result = subprocess.run([CLI, "--yes", "--ip", "127.0.0.1", "--port", str(self.printer.port)]
                                        + options + ["wifi", "join", "Front Office", "--password-stdin"],
                                        input="reception2024\n", capture_output=True, encoding="utf-8", timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                for words in present:
                    self.assertIn(words, result.stderr)
                for words in absent:
                    self.assertNotIn(words, result.stderr)
                self.assertIn("Front Office", result.stdout)

    def test_help_command_and_did_you_mean(self):
        self.assertEqual(cli("help", "get").stdout, cli("get", "--help").stdout)
        self.assertEqual(cli("help").stdout, cli("--help").stdout)
        cases = [
            # mistyped command or option, suggestion
            (["stauts"], "status"),
            (["restor"], "restore"),
            (["calibrate"], None),
            (["xyzzy"], None),
            (["info", "--jsn"], "--json"),
            (["sensors", "--wach"], "--watch"),
            (["--verbse", "info"], "--verbose"),
            (["restore", "--dryrun", "b.json"], "--dry-run"),
            (["info", "--xyzzy"], None),
        ]
        for word, suggestion in cases:
            with self.subTest(word=word):
                result = cli(*word)
                self.assertEqual(result.returncode, 2)
                if suggestion:
                    self.assertIn('Did you mean "%s"?' % suggestion, result.stderr)
                else:
                    self.assertNotIn("Did you mean", result.stderr)

    def test_a_usage_error_shows_the_commands_usage_only(self):
        result = cli("get", "a=b")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.splitlines()[1:], ["Usage: corvanta-cli [PRINTER] [OPTIONS] get KEY..."])
        result = cli("--json=no", "info")
        self.assertEqual(result.returncode, 2)
        self.assertLess(len(result.stderr.splitlines()), 5, result.stderr)


@unittest.skipUnless(pathlib.Path("/usr/share/bash-completion/bash_completion").is_file(),
                     "bash-completion is not installed")
class CompletionTest(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-cli-completion-"))
        self.addCleanup(shutil.rmtree, self.folder)
        self.script = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-cli-script-")) / "corvanta-cli"
        self.addCleanup(shutil.rmtree, self.script.parent)
        result = cli("completion", "bash")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.script.write_text(result.stdout, encoding="utf-8")
        (self.folder / "photo.png").write_bytes(b"")
        (self.folder / "update.bin").write_bytes(b"")

    def complete(self, line):
        """The words bash offers for the last word of `line`, through the completion function."""
        words = line.split(" ")
        script = ("source /usr/share/bash-completion/bash_completion; source %s; complete -p corvanta-cli; "
                  "COMP_WORDS=(%s); COMP_CWORD=%d; COMP_LINE=%s; COMP_POINT=${#COMP_LINE}; "
                  "_corvanta_cli corvanta-cli %s %s; printf '%%s\\n' \"${COMPREPLY[@]}\""
                  % (self.script, " ".join("'%s'" % word for word in words), len(words) - 1, "'%s'" % line,
                     "'%s'" % words[-1], "'%s'" % words[-2]))
        result = subprocess.run(["bash", "-c", script], capture_output=True, encoding="utf-8", cwd=self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "complete -F _corvanta_cli corvanta-cli")
        return sorted(word for word in lines[1:] if word)

    def test_bash_completes_words_from_the_table(self):
        cases = [
            ("corvanta-cli wi", ["wifi"]),
            ("corvanta-cli --ip 10.0.0.7 wifi ", ["join", "join-hidden", "leave", "list", "status"]),
            ("corvanta-cli glintmark ", ["preview", "upload"]),
            ("corvanta-cli test-print ", ["setup", "skew"]),
            ("corvanta-cli clear-error ", ["cancel", "retry"]),
            ("corvanta-cli move-card c", ["contact", "contactless"]),
            ("corvanta-cli language p", ["pl", "pt"]),
            ("corvanta-cli print --card-size ext1", ["ext109", "ext128", "ext140"]),
            ("corvanta-cli mag-write --coercivity ", ["high", "low", "mid"]),
            ("corvanta-cli print ", ["photo.png", "update.bin"]),
            ("corvanta-cli print --copies 2 ph", ["photo.png"]),
            ("corvanta-cli glintmark upload 1 ph", ["photo.png"]),
            ("corvanta-cli update-software --wait up", ["update.bin"]),
            ("corvanta-cli get delta-print-p", ["delta-print-power"]),
            ("corvanta-cli limits delta-print-p", ["delta-print-power"]),
            ("corvanta-cli set delta-print-p", ["delta-print-power="]),
            ("corvanta-cli help stat", ["status"]),
            ("corvanta-cli restore --dr", ["--dry-run"]),
            ("corvanta-cli wifi join Workshop ", []),
            ("corvanta-cli inventory --from up", ["update.bin"]),
            ("corvanta-cli inventory --csv --from up", ["update.bin"]),
            ("corvanta-cli diff --backup up", ["update.bin"]),
            ("corvanta-cli update-software update.bin --fleet up", ["update.bin"]),
            ("corvanta-cli update-software update.bin --fleet 10.0.0.0/24 --report up", ["update.bin"]),
            ("corvanta-cli update-software update.bin --fleet 10.0.0.0/24 --pa", ["--parallel"]),
            ("corvanta-cli scan 10.0.0.0/24 --de", ["--deadline"]),
            ("corvanta-cli scan 10.0.0.0/24 --in-flight 8 --p", ["--port"]),
            ("corvanta-cli inventory --from 10.0.0.0/24 --c", ["--csv"]),
        ]
        for line, offered in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), offered)

    def test_every_option_in_the_help_is_completed(self):
        zsh = cli("completion", "zsh").stdout
        fish = cli("completion", "fish").stdout
        manual = pathlib.Path(MANUAL).read_text(encoding="utf-8").replace("\\-", "-") if MANUAL else None
        every = options_in_help()
        for command in COMMANDS:
            own = [option for option in options_in_help(command) if option not in every]
            with self.subTest(command=command):
                self.assertEqual([option for option in every + own
                                  if option not in self.complete("corvanta-cli %s %s" % (command, option))], [])
                clause = re.search(r"\n +%s\) compadd -- ([^;\n]*)" % re.escape(command), zsh)
                self.assertEqual([option for option in own if not clause or option not in clause.group(1).split()],
                                 [])
                self.assertEqual([option for option in own if not re.search(
                    r'__fish_seen_subcommand_from %s" -[ls] %s\b' % (re.escape(command), option.lstrip("-")),
                    fish)], [])
                if manual:
                    self.assertEqual([option for option in every + own if option not in manual], [])
        for option in every:
            self.assertIn(option, zsh)
            self.assertRegex(fish, r"complete -c corvanta-cli -[ls] %s\b" % option.lstrip("-"))

    def test_zsh_and_fish_carry_the_same_words(self):
        bash = self.script.read_text(encoding="utf-8")
        for shell in ["zsh", "fish"]:
            with self.subTest(shell=shell):
                result = cli("completion", shell)
                self.assertEqual(result.returncode, 0, result.stderr)
                for word in ["join-hidden", "ext140", "delta-print-power", "contactless", "--card-size", "--dry-run"]:
                    self.assertIn(word, bash)
                    self.assertIn(word.lstrip("-"), result.stdout)
                if shutil.which(shell):
                    check = subprocess.run([shell, "-n"], input=result.stdout, capture_output=True, text=True)
                    self.assertEqual(check.returncode, 0, check.stderr)


@unittest.skipUnless(MANUAL, "the manual page was not named")
class ManualPageTest(unittest.TestCase):
    def test_one_section_per_command_and_every_document_described(self):
        page = pathlib.Path(MANUAL).read_text(encoding="utf-8")
        listed = re.findall(r"(?:^|\n)  ([a-z][a-z0-9-]*) ", cli("--help").stdout.split("\nCommands:\n")[1].split("\n\n")[0])
        self.assertEqual(re.findall(r"\n\.SS ([^\n]*)", page), [word.replace("-", "\\-") for word in listed])
        json_section = page.split('.SH "JSON OUTPUT"')[1].split("\n.SH ")[0]
        self.assertEqual([command for command in listed if command != "completion"
                          and "\\fB%s\\fR" % command.replace("-", "\\-") not in json_section], [])


class ConfirmationTest(SimulatorTestCase):
    """Commands that change a printer for good ask first, on a terminal only."""

    def cases(self):
        update = self.folder / "image.bin"
        update.write_bytes(b"\x7fIMG id-version-system=5.0.1 \x00")
        backup = self.folder / "mine.json"
        self.assertEqual(cli("backup", "-o", str(backup), printer=self.printer).returncode, 0)
        mark = str(DATA / "glintmark.jpg")
        return [
            # arguments, the request the printer would get
            (["power-down"], "power-down"),
            (["restart"], "power-down"),
            (["update-software", "--reinstall", str(update)], "update-software"),
            (["wifi", "leave"], "set"),
            (["wifi", "join", "Front Office", "--password-stdin"], "set"),
            (["restore", str(backup)], "set"),
            (["restore-settings"], "load"),
            (["calibrate-dye"], "calibrate-dye-ctrl"),
            (["glintmark", "upload", "1", mark], "update-glintmark"),
        ]

    def requests(self):
        return re.findall(r"^ +\d+ (\S+)$", self.journal(), re.MULTILINE)

    def test_refused_without_a_terminal_unless_yes(self):
        for arguments, request in self.cases():
            with self.subTest(arguments=arguments):
                before = self.requests()
                result = subprocess.run([CLI, "--ip", "127.0.0.1", "--port", str(self.printer.port)] + arguments,
                                        input="secret-password\n", capture_output=True, encoding="utf-8",
                                        timeout=60, start_new_session=True)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("no terminal to confirm it on; add --yes", result.stderr.splitlines()[-1])
                # Nothing but the journal's own report request reached the printer since.
                self.assertNotIn(request, self.requests()[len(before) + 1:])
                result = subprocess.run([CLI, "--yes", "--ip", "127.0.0.1", "--port", str(self.printer.port)]
                                        + arguments, input="secret-password\n", capture_output=True,
                                        encoding="utf-8", timeout=60)
                self.assertNotEqual(result.returncode, 2, result.stderr)
                self.assertIn(request, self.requests())
                cli("restart", printer=self.printer)

    def test_asked_on_a_terminal(self):
        printer = ["--ip", "127.0.0.1", "--port", str(self.printer.port)]
        for answer, status in [("n", 2), ("", 2), ("y", 0)]:
            with self.subTest(answer=answer):
                before = len(self.requests())
                code, shown = on_terminal(printer + ["restore-settings"], answer=answer)
                self.assertEqual(code, status, shown)
                self.assertIn("Go ahead? [y/N]", shown)
                self.assertEqual("load" in self.requests()[before:], status == 0, shown)


# Root opens every device node and ignores a terminal's exclusive mode, so as
# root the tool and the holder run as "nobody".
AS_UNPRIVILEGED = (["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.geteuid() == 0 else [])

# Holds a terminal open in exclusive mode, as the printer driver refuses a
# second program with EBUSY while one has the node open.
HOLDER = """
import fcntl, os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.ioctl(fd, termios.TIOCEXCL)
print("ready", flush=True)
sys.stdin.read()
"""


class DoctorTest(FakeUsbTreeTestCase):
    """list and doctor as an unprivileged user, for each thing that can stand between the user and the printer."""

    def setUp(self):
        super().setUp()
        self.folder.chmod(0o755)

    def run_usb(self, *arguments):
        return subprocess.run(AS_UNPRIVILEGED + [CLI] + list(arguments), capture_output=True, encoding="utf-8",
                              timeout=60, env=self.environment)

    def hold_exclusively(self, path):
        holder = subprocess.Popen(AS_UNPRIVILEGED + ["/usr/bin/python3", "-c", HOLDER, path], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait, 30)
        self.addCleanup(holder.stdin.close)
        self.addCleanup(holder.stdout.close)
        self.assertEqual(holder.stdout.readline(), "ready\n")
        return holder

    def doctor(self):
        result = self.run_usb("--json", "doctor")
        report = json.loads(result.stdout)
        return result.returncode, [(step["check"], step["verdict"]) for step in report["steps"]], report

    def test_a_printer_that_cannot_be_used_is_named_with_the_fix(self):
        cases = [
            # (obstacle, tree set-up, last check, words of the fix)
            ("no-driver", lambda: add_usb_device(self.root, "1-1.4"), "driver", ["modprobe usblp"]),
            ("no-driver", lambda: self.add_printer("lp0", "1-1.4", "/nonexistent/usb/lp0"), "node", ["modprobe usblp"]),
            ("no-permission", lambda: (os.chmod(self.printer.pty, 0), self.add_printer("lp0", "1-1.4", self.printer.pty)),
             "permission", [UDEV_RULE, "usermod -aG"]),
            ("busy", lambda: (os.chmod(self.printer.pty, 0o666), self.add_printer("lp0", "1-1.4", self.printer.pty),
                              self.hold_exclusively(self.printer.pty)), "holders", ["python3 (pid "]),
        ]
        checks = ["attached", "driver", "node", "permission", "holders"]
        for problem, set_up, last_check, fix_words in cases:
            with self.subTest(problem=problem, last_check=last_check):
                shutil.rmtree(self.root / "sys" / "bus", ignore_errors=True)
                shutil.rmtree(self.root / "sys" / "devices", ignore_errors=True)
                for link in [*(self.root / "dev" / "usb").iterdir(), *(self.root / "sys" / "class" / "usbmisc").iterdir()]:
                    link.unlink()
                set_up()

                result = self.run_usb("--json", "list")
                self.assertEqual(result.returncode, 0, result.stderr)
                [entry] = json.loads(result.stdout)["printers"]
                self.assertEqual((entry["problem"], entry["location"]), (problem, "1-1.4"))
                for word in fix_words:
                    self.assertIn(word, entry["reason"])
                self.assertIn("not usable (%s)" % problem, self.run_usb("list").stdout)

                status, steps, report = self.doctor()
                self.assertEqual(status, 3)
                expected = checks[:checks.index(last_check) + 1]
                self.assertEqual(steps, [(check, "ok") for check in expected[:-1]]
                                 + [(last_check, "problem"), ("version", "ok")])
                for word in fix_words:
                    self.assertIn(word, report["steps"][-2]["fix"])

    def test_a_usable_printer(self):
        os.chmod(self.printer.pty, 0o666)
        node = self.add_printer("lp0", "1-1.4", self.printer.pty)
        result = self.run_usb("--json", "list")
        self.assertEqual(json.loads(result.stdout),
                         {"schema": 1, "printers": [{"description": "Kestrum KV718 Duplex (KV7180042137)",
                                                     "location": "1-1.4", "path": node, "usable": True,
                                                     "problem": None, "reason": None}]})
        status, steps, report = self.doctor()
        self.assertEqual(status, 0, report)
        self.assertEqual(steps, [(check, "ok") for check in
                                 ["attached", "driver", "node", "permission", "holders", "answers", "version"]])
        self.assertEqual(report["steps"][3]["finding"], "every user may open it")
        self.assertIn("Kestrum KV718 Duplex (KV7180042137), no error", report["steps"][5]["finding"])
        self.assertTrue(report["usable"])
        result = self.run_usb("doctor")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.endswith("A printer is usable.\n"), result.stdout)

    def test_a_forbidden_printer_chosen_by_path(self):
        os.chmod(self.printer.pty, 0)
        node = self.add_printer("lp0", "1-1.4", self.printer.pty)
        result = self.run_usb("--usb", node, "status")
        self.assert_one_line_failure(result, 3)
        self.assertIn("No permission to open the USB printer " + node, result.stderr)
        self.assertIn(UDEV_RULE, result.stderr)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the tool as a member of the node's group")
    def test_permission_through_the_group(self):
        os.chmod(self.printer.pty, 0o660)
        group = os.stat(self.printer.pty).st_gid
        self.add_printer("lp0", "1-1.4", self.printer.pty)
        result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--groups=%d" % group, CLI, "--json",
                                 "doctor"], capture_output=True, encoding="utf-8", timeout=60, env=self.environment)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        permission = json.loads(result.stdout)["steps"][3]
        self.assertEqual((permission["check"], permission["finding"]),
                         ("permission", 'this user may open it through the group "%s"' % grp.getgrgid(group).gr_name))

    def test_nothing_attached(self):
        add_usb_device(self.root, "1-1", vendor="0001")
        status, steps, report = self.doctor()
        self.assertEqual((status, steps), (3, [("attached", "problem"), ("version", "ok")]))
        self.assertIn("lsusb -d %s:" % VENDOR, report["steps"][0]["fix"])

    def test_a_network_printer(self):
        result = cli("--json", "doctor", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        self.assertEqual([(step["check"], step["verdict"]) for step in report["steps"]],
                         [("connect", "ok"), ("error-read", "ok"), ("version", "ok")])
        self.assertRegex(report["steps"][0]["finding"], r"^connected in \d+ ms$")
        self.assertRegex(report["steps"][1]["finding"], r"^answered in \d+ ms, no error$")

        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()
        result = cli("--json", "--ip", "127.0.0.1", "--port", str(port), "doctor")
        self.assertEqual(result.returncode, 3)
        report = json.loads(result.stdout)
        self.assertEqual(report["steps"][0]["verdict"], "problem")
        self.assertIn("Check the address", report["steps"][0]["fix"])

    def test_a_printer_that_answers_wrongly(self):
        cases = [
            # printersim fault, tool options, the error read's finding, the longest it may take (s)
            (["no-reply:-1"], ["--timeout", "2"], "no reply within 2 s", 6),
            (["flip-checksum-bit"], [], "the reply was damaged (a bad checksum", 6),
        ]
        for fault, options, finding, longest in cases:
            with self.subTest(fault=fault[0]):
                printer = self.start_printer("--fault", *fault)
                started = time.monotonic()
                result = cli("--json", *options, "doctor", printer=printer)
                self.assertLess(time.monotonic() - started, longest)
                self.assertEqual(result.returncode, 3, result.stderr)
                document = json.loads(result.stdout)
                self.assertIn("No printer is usable yet", document["error"]["message"])
                steps = document["steps"]
                self.assertEqual((steps[1]["check"], steps[1]["verdict"]), ("error-read", "problem"))
                self.assertTrue(steps[1]["finding"].startswith(finding), steps[1]["finding"])




class SettingChangeRefusalTest(SimulatorTestCase):
    def test_values_the_printer_would_not_take_are_refused_before_sending(self):
        cases = json.loads((CASES / "setting_change.json").read_text(encoding="utf-8"))["refused"]
        for case in cases:
            value = bytes.fromhex(case["valueHex"]) if "valueHex" in case else case["value"].encode()
            with self.subTest(key=case["key"], value=value):
                before = self.get(case["key"])
                result = subprocess.run([CLI, "--ip", "127.0.0.1", "--port", str(self.printer.port), "set",
                                         case["key"].encode() + b"=" + value],
                                        capture_output=True, encoding="utf-8", timeout=60)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith("corvanta-cli: " + case["refusal"] + "\n"), result.stderr)
                self.assertEqual(self.get(case["key"]), before)
        self.assertNotIn("set:", self.journal())


class CutOffWriteTest(SimulatorTestCase):
    """A write whose reply never came: the tool asks the printer again and says what it holds."""

    def test_a_cut_off_write_says_what_the_printer_holds(self):
        backup = self.folder / "backup.json"
        self.assertEqual(cli("backup", "-o", str(backup), printer=self.printer).returncode, 0)
        document = json.loads(backup.read_text())
        document["settings"]["delta-print-power"] = "4"
        backup.write_text(json.dumps(document))
        cases = [
            # arguments, keys written
            (["set", "delta-print-power=3"], ["delta-print-power"]),
            (["restore", str(backup)], None),
        ]
        for arguments, keys in cases:
            with self.subTest(command=arguments[0]):
                printer = self.start_printer("--fault", "drop-in-text", "--fault-on", "set")
                result = cli("--json", *arguments, printer=printer)
                self.assertEqual(result.returncode, 3, result.stderr)
                self.assertRegex(result.stderr, r"The write was cut off after the printer took it: all \d+ "
                                 r"settings hold the values written\.")
                written = json.loads(result.stdout)
                self.assertEqual(written["not-written-keys"], [])
                self.assertIn("delta-print-power", written["written-keys"])
                if keys:
                    self.assertEqual(written["written-keys"], keys)
                self.assertEqual(written["error"]["exit"], 3)


class RestoreSafetyTest(SimulatorTestCase):
    OTHER_SERIAL = {"id-printer-serial": {"value": "KV7189999999"}, "net-static-ip": {"value": "10.1.2.3"},
                    "delta-print-power": {"value": "-4"}}

    def backup(self, printer, name):
        path = self.folder / name
        self.assertEqual(cli("backup", "-o", str(path), printer=printer).returncode, 0)
        return path

    def test_another_printers_backup_needs_other_printer(self):
        other = self.start_printer(changes=self.OTHER_SERIAL)
        path = self.backup(other, "other.json")
        result = cli("restore", str(path), printer=self.printer)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("The backup was taken from KV718 Duplex (serial KV7189999999), not from the connected "
                      "KV718 Duplex (serial KV7180042137)", result.stderr)
        self.assertIn("--other-printer", result.stderr)
        self.assertNotIn("set:", self.journal())

        # Meant for this printer: its settings, but not the other printer's address.
        result = cli("restore", "--other-printer", str(path), printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("--network restores it too", result.stderr)
        self.assertEqual(self.get("delta-print-power"), -4)
        self.assertEqual(self.get("net-static-ip"), "192.168.77.40")
        self.assertEqual(cli("restore", "--other-printer", "--network", str(path), printer=self.printer).returncode, 0)
        self.assertEqual(self.get("net-static-ip"), "10.1.2.3")

    def test_a_backup_edited_to_name_another_printer_is_refused(self):
        path = self.backup(self.printer, "mine.json")
        document = json.loads(path.read_text(encoding="utf-8"))
        document["model"], document["serial"] = "KV900", "ZZ0000001"
        path.write_text(json.dumps(document), encoding="utf-8")
        result = cli("restore", str(path), printer=self.printer)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("taken from KV900 (serial ZZ0000001)", result.stderr)

    def test_dry_run_lists_the_changes_and_sends_nothing(self):
        path = self.backup(self.printer, "mine.json")
        for assignment in ["delta-print-power=5", "net-static-ip=10.9.9.9"]:
            self.assertEqual(cli("set", assignment, printer=self.printer).returncode, 0)
        journal_before = self.journal().count("set:")
        result = cli("restore", "--dry-run", "--network", str(path), printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "delta-print-power: 5 -> 2\nnet-static-ip: 10.9.9.9 -> 192.168.77.40\n")
        changes = self.run_json("restore", "--dry-run", str(path))["changes"]
        self.assertEqual(changes, [{"key": "delta-print-power", "current": 5, "backup": 2}])
        self.assertEqual(self.journal().count("set:"), journal_before)
        self.assertEqual(self.get("delta-print-power"), 5)

    def test_set_dry_run_shows_the_changes_and_sends_nothing(self):
        journal_before = self.journal().count("set:")
        cases = [
            # arguments, lines for people, changes in JSON
            (["delta-print-power=4", "encoding-start=200"], "delta-print-power: 2 -> 4\n",
             [{"key": "delta-print-power", "current": 2, "wanted": 4}]),
            (["delta-print-power=2"], "Nothing would change.\n", []),
        ]
        for assignments, shown, changes in cases:
            with self.subTest(assignments=assignments):
                result = cli("set", "--dry-run", *assignments, printer=self.printer)
                self.assertEqual((result.returncode, result.stdout), (0, shown), result.stderr)
                self.assertEqual(self.run_json("set", "--dry-run", *assignments)["changes"], changes)
        # What the printer would refuse is still refused.
        self.assertEqual(cli("set", "--dry-run", "delta-print-power=99", printer=self.printer).returncode, 2)
        self.assertEqual(self.journal().count("set:"), journal_before)
        self.assertEqual(self.get("delta-print-power"), 2)

    def test_a_value_outside_the_limits_is_refused(self):
        path = self.backup(self.printer, "mine.json")
        document = json.loads(path.read_text(encoding="utf-8"))
        document["settings"]["delta-print-power"] = "99"
        path.write_text(json.dumps(document), encoding="utf-8")
        result = cli("restore", str(path), printer=self.printer)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("delta-print-power takes a whole number from -10 to 10, not \"99\".", result.stderr)
        self.assertNotIn("set:", self.journal())


class StoredErrorTest(SimulatorTestCase):
    """A printer holding an error from an earlier job: the commands that did what they were asked succeed."""

    def setUp(self):
        super().setUp()
        path = self.folder / "overlong.prn"
        path.write_bytes(overlong_track_job())
        self.assertEqual(cli("send-prn", str(path), printer=self.printer).returncode, 0)

    def test_commands_succeed_with_a_warning(self):
        backup = self.folder / "backup.json"
        cases = [["info"], ["status"], ["get", "encoding-start"], ["set", "encoding-start=300"],
                 ["limits", "encoding-start"], ["sensors"], ["backup", "-o", str(backup)], ["wifi", "list"], ["wifi", "status"], ["move-card", "standby"],
                 ["language"], ["calibrate-dye"]]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                result = cli(*arguments, printer=self.printer)
                self.assertEqual(result.returncode, 0, result.stderr)
                if arguments != ["status"]:
                    self.assertIn("corvanta-cli: The printer holds an error: 2101 Print job refused", result.stderr)

    def test_json_carries_the_stored_error(self):
        for arguments in [["info"], ["get", "encoding-start"], ["wifi", "list"], ["move-card", "standby"]]:
            with self.subTest(arguments=arguments):
                output = self.run_json(*arguments)
                self.assertEqual(output["printer-error"]["code"], 2101)
                self.assertTrue(output["printer-error"]["cancel-allowed"])

    def test_a_refused_command_still_fails(self):
        # The printer refuses this command alone: no card to eject.
        result = cli("move-card", "eject", printer=self.printer)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("The printer did not eject the card: There is no card in the printer to eject.", result.stderr)
        # A printer holding any error prints no test card, as the window says too.
        result = cli("test-print", "setup", printer=self.printer)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("The printer did not print the test card: ", result.stderr)
        # The clear the record does not allow leaves it standing.
        result = cli("clear-error", "retry", printer=self.printer)
        self.assertEqual(result.returncode, 1, result.stderr)
        # A value the printer refuses outright (a read-only key kept as it was).
        result = cli("set", "id-printer-serial=X1", printer=self.printer)
        self.assertEqual(result.returncode, 1, result.stderr)


def operation_cases(table):
    return json.loads((CASES / (table + ".json")).read_text(encoding="utf-8"))["cases"]


class FileOperationsTest(SimulatorTestCase):
    """Files in (software update, Glintmark picture) refused with the layer's
    sentence before anything is sent, and files out written where -o says."""

    def refused_with(self, result, sentence):
        self.assertEqual(result.returncode, 2, result.stderr)
        first = result.stderr.splitlines()[0]
        self.assertTrue(first.startswith("corvanta-cli: " + sentence), (first, sentence))

    def test_software_update_cases(self):
        refused = [case for case in operation_cases("software_update") if case["refusal"] is not None]
        self.assertTrue(refused)
        for case in refused:
            with self.subTest(case=case["name"]):
                path = self.folder / case["file"]
                if "text" in case:
                    path.write_bytes(case["text"].encode("utf-8"))
                result = cli("update-software", str(path), printer=self.printer)
                self.refused_with(result, case["refusal"].replace("{path}", str(path)))
        self.assertNotIn("update-software", self.journal())
        self.assertEqual(self.get("id-version-system"), "4.2.17")

    def test_glintmark_upload_cases(self):
        printers = {4: self.printer}
        for case in operation_cases("glintmark_upload"):
            with self.subTest(case=case["name"]):
                slots = case["slots"]
                if slots not in printers:
                    value = "" if slots is None else str(slots)
                    printers[slots] = self.start_printer(changes={"operation-watermark-slots": {"value": value}})
                printer = printers[slots]
                path = CASES / "glintmark" / case["file"]
                result = cli("glintmark", "upload", str(case["slot"]), str(path), printer=printer)
                if case["refusal"] is None:
                    # Sent: the printer itself takes it, or refuses a slot it was not asked about.
                    if slots is not None:
                        self.assertEqual(result.returncode, 0, result.stderr)
                    continue
                self.refused_with(result, case["refusal"].replace("{path}", str(path)))
        # Only the three pictures sent to the four-slot printer reached it.
        self.assertIn("update-glintmark: 3\n", self.journal())

    def test_output_into_a_named_pipe_is_written_not_replaced(self):
        fifo = self.folder / "backup.pipe"
        os.mkfifo(fifo)
        before = os.stat(fifo)
        received = []
        # A daemon: should the pipe be replaced, its reader waits forever.
        reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()), daemon=True)
        reader.start()
        result = cli("backup", "-o", str(fifo), printer=self.printer)
        reader.join(timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(received), 1, "the pipe's reader got nothing")
        document = json.loads(received[0].decode("utf-8"))
        self.assertEqual(document["kind"], "corvanta-cli settings backup")
        after = os.stat(fifo)
        self.assertTrue(stat.S_ISFIFO(after.st_mode))
        self.assertEqual((after.st_ino, stat.S_IMODE(after.st_mode)), (before.st_ino, stat.S_IMODE(before.st_mode)))

    def test_a_backup_is_private(self):
        path = self.folder / "backup.json"
        path.write_text("older\n", encoding="utf-8")
        path.chmod(0o644)
        self.assertEqual(cli("backup", "-o", str(path), printer=self.printer).returncode, 0)
        self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o600)

    def test_dash_is_standard_output(self):
        folder = self.folder / "work"
        folder.mkdir()
        cases = [
            (["report", "-o", "-"], lambda data: zipfile.ZipFile(io.BytesIO(data)).testzip() is None),
            (["backup", "-o", "-"], lambda data: json.loads(data)["kind"] == "corvanta-cli settings backup"),
            (["glintmark", "preview", "1", "-o", "-"], lambda data: data.startswith(b"\x89PNG\r\n\x1a\n")),
        ]
        for arguments, looks_right in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([CLI, "--ip", "127.0.0.1", "--port", str(self.printer.port)] + arguments,
                                        capture_output=True, cwd=folder, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(looks_right(result.stdout), result.stdout[:80])
                # Both would go to standard output.
                result = cli("--json", *arguments, printer=self.printer)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("--json and -o - would both write to standard output", result.stderr)
        self.assertEqual(list(folder.iterdir()), [])

    def test_a_full_standard_output_is_a_failure(self):
        cases = [
            ["info"],
            ["get", "delta-print-power"],
            ["--json", "backup", "-o", str(self.folder / "full.json")],
            ["--json", "status"],
        ]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                with open("/dev/full", "w") as full:
                    result = subprocess.run([CLI, "--ip", "127.0.0.1", "--port", str(self.printer.port)] + arguments,
                                            stdout=full, stderr=subprocess.PIPE, encoding="utf-8", timeout=60)
                self.assertNotEqual(result.returncode, 0, result.stderr)
                self.assertIn("Cannot write to standard output", result.stderr)

    def test_trace_to_dash_is_standard_error(self):
        folder = self.folder / "work"
        folder.mkdir()
        result = subprocess.run([CLI, "--ip", "127.0.0.1", "--port", str(self.printer.port), "--trace", "-",
                                 "--json", "get", "id-model-name"], capture_output=True, encoding="utf-8",
                                cwd=folder, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("id-model-name", json.loads(result.stdout))
        self.assertRegex(result.stderr, r" -> frame: text \d+ bytes")
        self.assertEqual(list(folder.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
