#!/usr/bin/env python3
"""corvanta-cli run as a process against the simulated printer program.

CTest passes the paths: CORVANTA_CLI (the tool), PRINTERSIM (the simulator
program), PRINTERSIM_DATA (its default printer description) and
KESTRUM_USB_VENDOR_ID (the vendor id USB discovery looks for).
"""

import grp
import json
import os
import pathlib
import re
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest
import zipfile

CLI = os.environ["CORVANTA_CLI"]
SIMULATOR = os.environ["PRINTERSIM"]
PRINTER_DATA = pathlib.Path(os.environ["PRINTERSIM_DATA"]).read_text(encoding="utf-8")
VENDOR = os.environ["KESTRUM_USB_VENDOR_ID"]

UDEV_RULE = os.environ["CORVANTA_UDEV_RULE"]

COMMANDS = [
    "doctor", "list", "info", "status", "get", "set", "limits", "sensors", "backup", "restore", "report",
    "send-prn", "update-software", "mag-read", "mag-write", "move-card", "power-down", "restart",
    "restore-settings",
]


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

    def stop(self):
        self.process.terminate()
        self.process.communicate(timeout=30)


def cli(*arguments, printer=None, environment=None, timeout=60):
    """Runs the tool; `printer` is a Simulator reached over TCP."""
    command = [CLI]
    if printer is not None:
        command += ["--ip", "127.0.0.1", "--port", str(printer.port)]
    return subprocess.run(command + list(arguments), capture_output=True, encoding="utf-8", timeout=timeout,
                          env=environment)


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
        result = cli("--json", *arguments, printer=printer or self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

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
            ["restore-settings"],
            ["info", "--verbose"],
            ["--usb", "/dev/null", "--ip", "127.0.0.1", "info"],
            ["--port", "9100", "info"],
            ["--ip", "127.0.0.1", "--port", "70000", "info"],
            ["--trace"],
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
    def test_get_prints_key_value_lines(self):
        result = cli("get", "id-model-name", "delta-print-power", "no-such-key", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(),
                         ["delta-print-power=2", "id-model-name=KV718 Duplex", "no-such-key="])

    def test_set_reports_what_the_printer_kept(self):
        cases = [
            # assignment, exit status, value the printer answers, complaint on stderr
            ("delta-print-power=-3", 0, "-3", None),
            ("delta-print-power=+4", 0, "4", None),
            ("delta-print-power=50", 1, "10", 'kept delta-print-power="10" (asked for "50")'),
            ("id-printer-serial=X1", 1, "KV7180042137", "kept id-printer-serial"),
            ("delta-print-power=lots", 1, None, "The printer reports: "),
        ]
        for assignment, status, answered, complaint in cases:
            with self.subTest(assignment=assignment):
                key = assignment.split("=")[0]
                before = self.get(key)
                result = cli("set", assignment, printer=self.printer)
                self.assertEqual(result.returncode, status, result.stderr)
                shown = result.stdout.strip().split("=", 1)[1]
                self.assertEqual(shown, answered if answered is not None else before)
                self.assertEqual(self.get(key), shown)
                if complaint is None:
                    self.assertEqual(result.stderr, "")
                else:
                    self.assertIn(complaint, result.stderr)

    def test_limits(self):
        limits = self.run_json("limits", "delta-print-power", "id-model-name")
        self.assertEqual(limits["delta-print-power"], {"minValue": "-10", "maxValue": "10", "maxLength": ""})
        self.assertEqual(limits["id-model-name"]["maxLength"], "32")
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
        result = cli("--trace", str(trace), "restore", str(path), printer=other)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"Restored (\d+) of \1 settings")

        _, after = self.backup(other, "after.json")
        # Only what the printer reports of itself stays its own.
        self.assertEqual(self.differences(source, after), {"id-printer-serial"})
        sent = trace.read_text(encoding="utf-8").split(" <- ")[0]
        self.assertNotIn("wifi-network", sent)
        self.assertNotIn("id-printer-serial", sent)

    def test_restore_names_each_key_the_printer_did_not_take(self):
        stubborn = self.start_printer(changes={
            "contactless-offset": {"max": "20000"},
            "ui-language": {"read-only": "true"},
        })
        self.assertEqual(cli("set", "ui-language=de_DE", printer=self.printer).returncode, 0)
        path, _ = self.backup(self.printer, "source.json")

        result = cli("restore", str(path), printer=stubborn)
        self.assertEqual(result.returncode, 1)
        self.assertIn('kept contactless-offset="20000" (asked for "26500")', result.stderr)
        self.assertIn('kept ui-language="en_GB" (asked for "de_DE")', result.stderr)

        result = cli("--json", "restore", str(path), printer=stubborn)
        self.assertEqual(result.returncode, 1)
        report = json.loads(result.stdout)
        self.assertEqual({entry["key"] for entry in report["notTaken"]}, {"contactless-offset", "ui-language"})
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


class JsonOutputTest(SimulatorTestCase):
    def test_every_printer_command_gives_json(self):
        report = self.folder / "report.zip"
        backup = self.folder / "backup.json"
        cases = [
            (["info"], lambda out: out["settings"]["id-printer-serial"] == "KV7180042137"
                and out["capabilities"]["mag"] is True),
            (["status"], lambda out: out == {"error": None}),
            (["get", "encoding-start"], lambda out: out == {"encoding-start": "200"}),
            (["set", "encoding-start=300"], lambda out: out == {"encoding-start": "300"}),
            (["limits", "encoding-start"], lambda out: out["encoding-start"]["maxValue"] == "10000"),
            (["sensors"], lambda out: out["sensors"]["sensor-adc-dye"] == "512" and "time" in out),
            (["move-card", "standby"], lambda out: out == {"position": "standby"}),
            (["mag-read"], lambda out: [track["bits"] for track in out["tracks"]] == [0, 0, 0]),
            (["mag-write", "--track2", "42"], lambda out: out["tracks"] == [{"track": 2, "bits": 25}]),
            (["report", "-o", str(report)], lambda out: out["bytes"] == report.stat().st_size),
            (["backup", "-o", str(backup)], lambda out: out["settings"] > 80),
            (["restore-settings", "--yes"], lambda out: out == {"done": True}),
            (["restart"], lambda out: out == {"done": True}),
            (["power-down"], lambda out: out == {"done": True}),
        ]
        for arguments, check in cases:
            with self.subTest(arguments=arguments):
                output = self.run_json(*arguments)
                self.assertTrue(check(output), output)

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
        result = cli("mag-write", "--track1", "A" * 200, printer=self.printer)
        self.assertEqual(result.returncode, 1)
        self.assertIn("The printer reports: 2101 Print job refused", result.stderr)

        result = cli("status", printer=self.printer)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Error code:   2101\n", result.stdout)
        self.assertIn("Retry job:    not allowed\n", result.stdout)
        self.assertIn("Cancel job:   allowed\n", result.stdout)

        result = cli("--json", "status", printer=self.printer)
        self.assertEqual(result.returncode, 1)
        error = json.loads(result.stdout)["error"]
        self.assertEqual((error["code"], error["brief"], error["retryAllowed"], error["cancelAllowed"]),
                         ("2101", "Print job refused", False, True))
        self.assertIn("num-bits", error["detail"])

        # Restarting forgets the error.
        self.assertEqual(cli("restart", printer=self.printer).returncode, 0)
        self.assertEqual(cli("status", printer=self.printer).returncode, 0)

    def test_restore_settings_needs_yes(self):
        result = cli("restore-settings", printer=self.printer)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(self.get("delta-print-power"), "2")
        result = cli("restore-settings", "--yes", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.get("delta-print-power"), "0")

    def test_actions_for_people(self):
        cases = [
            (["power-down"], "The printer is shutting down.\n"),
            (["restart"], "The printer is restarting.\n"),
            (["restore-settings", "--yes"], "The printer's factory settings are restored.\n"),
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
        result = cli("--trace", str(trace), "set", "wifi-network=%s,%s" % (ssid.hex(), password.hex()),
                     printer=self.printer)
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
            (["--track1", "ABC", "--no-sentinels"], [], ["ABC", "", ""]),
            (["--track2", "1", "--coercivity", "low"], [], ["", ";1?", ""]),
            (["--jis2", "--track1", "123"], ["--jis2"], ["\x7f123\x7f"]),
        ]
        for write, read, texts in cases:
            with self.subTest(write=write):
                result = cli("mag-write", *write, printer=self.printer)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith("Encoded track"), result.stdout)
                tracks = self.run_json("mag-read", *read)["tracks"]
                self.assertEqual([track["text"] for track in tracks], texts)
                self.assertTrue(all(track["lrcOk"] for track in tracks if track["bits"]), tracks)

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
                self.assertIn("nothing was sent", result.stderr)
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


class SensorsTest(SimulatorTestCase):
    def test_watch_repeats_every_half_second(self):
        result = cli("--json", "sensors", "--watch", "--count", "3", printer=self.printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        readings = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(len(readings), 3)
        self.assertTrue(all(reading["sensors"]["sensor-opto-cam"] == "true" for reading in readings))
        times = [time.mktime(time.strptime(r["time"][:19], "%Y-%m-%dT%H:%M:%S")) + float(r["time"][19:23])
                 for r in readings]
        self.assertGreaterEqual(times[2] - times[0], 0.95)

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
                         [{"description": "Kestrum KV718 Duplex (KV7180042137)", "location": "1-1.4", "path": node}])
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
                [entry] = json.loads(result.stdout)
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
                         [{"description": "Kestrum KV718 Duplex (KV7180042137)", "location": "1-1.4", "path": node}])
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


if __name__ == "__main__":
    unittest.main()
