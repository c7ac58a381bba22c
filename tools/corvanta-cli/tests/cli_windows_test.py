#!/usr/bin/env python3
"""corvanta-cli.exe run under Wine against printersim.exe on loopback TCP.

CTest passes the paths: CORVANTA_EMULATOR (the build's wine-run.sh),
CORVANTA_CLI and PRINTERSIM (the Windows programs). Paths handed to the
programs name the Linux folders through Wine's Z: drive.
"""

import contextlib
import json
import os
import pathlib
import shutil
import socket
import subprocess
import tempfile
import unittest
import zipfile

from mag_write_cases import mag_write_arguments, mag_write_cases

EMULATOR = os.environ["CORVANTA_EMULATOR"]
CLI = os.environ["CORVANTA_CLI"]
SIMULATOR = os.environ["PRINTERSIM"]


@contextlib.contextmanager
def unused_loopback_port():
    """A loopback port that nothing listens on while the block runs."""
    with socket.socket() as bound:
        bound.bind(("127.0.0.1", 0))
        yield bound.getsockname()[1]


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def cli(printer, *arguments, text=True, confirmed=True, given=None):
    """Runs the tool on the printer, `given` on its standard input (none by
    default); lasting changes are confirmed in advance (--yes) unless
    `confirmed` is false."""
    command = [EMULATOR, CLI] + (["--yes"] if confirmed else [])
    command += ["--ip", "127.0.0.1", "--port", str(printer.port)] + list(arguments)
    environment = {name: value for name, value in os.environ.items() if not name.startswith("CORVANTA_")}
    return subprocess.run(command, capture_output=True, timeout=120, env=environment, input=given,
                          stdin=None if given is not None else subprocess.DEVNULL,
                          **({"encoding": "utf-8"} if text else {}))


class Simulator:
    """One printersim.exe on a free loopback port."""

    def __init__(self, folder):
        self.process = subprocess.Popen([EMULATOR, SIMULATOR, "--port", "0", "--output", windows_path(folder)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.port = None
        for line in self.process.stdout:
            if line.startswith("TCP: "):
                self.port = int(line.strip().rsplit(":", 1)[1])
            elif line.startswith("Cards: "):
                break
        if self.port is None:
            self.process.kill()
            raise RuntimeError("printersim.exe did not start: " + self.process.stderr.read())

    def stop(self):
        self.process.terminate()
        self.process.communicate(timeout=60)


class WindowsToolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-cli-windows-test-"))
        cls.printer = Simulator(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.printer.stop()
        shutil.rmtree(cls.folder)

    def run_ok(self, *arguments):
        result = cli(self.printer, *arguments)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def get(self, key):
        return json.loads(self.run_ok("--json", "get", key))[key]

    def test_info_and_get(self):
        info = self.run_ok("info")
        self.assertRegex(info, r"Model: +KV718")
        self.assertEqual(self.run_ok("get", "id-manufacturer", "ui-language").splitlines(),
                         ["id-manufacturer=Kestrum", "ui-language=en_GB"])

    def test_backup_and_trace_under_names_outside_the_ansi_code_page(self):
        for name in ["backup.json", "Sicherung-\u00e4\u20ac.json", "\u0440\u0435\u0437\u0435\u0440\u0432.json"]:
            with self.subTest(name=name):
                path = self.folder / name
                trace = path.with_suffix(".trace")
                result = cli(self.printer, "--trace", windows_path(trace), "backup", "-o", windows_path(path))
                self.assertEqual(result.returncode, 0, result.stderr)
                document = json.loads(path.read_bytes())
                self.assertEqual(document["settings"]["id-model-name"], "KV718 Duplex")
                self.assertIn(" -> ", trace.read_text(encoding="utf-8"))
                # Binary mode: the lines end as written.
                for written in (path, trace):
                    self.assertNotIn(b"\r\n", written.read_bytes())

    def test_report_on_standard_output_is_the_archive_unchanged(self):
        result = cli(self.printer, "report", "-o", "-", text=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        path = self.folder / "report-from-stdout.zip"
        path.write_bytes(result.stdout)
        with zipfile.ZipFile(path) as archive:
            self.assertIsNone(archive.testzip())
            self.assertIn("version.txt", archive.namelist())

    def test_update_software_installs_the_image(self):
        path = self.folder / "image.bin"
        path.write_bytes(b"\x7fIMG id-version-system=5.0.1 \r\n\x1a\x00\x01")
        self.run_ok("update-software", windows_path(path))
        self.assertEqual(self.get("id-version-system"), "5.0.1")

    def test_refusals_read_as_on_linux(self):
        # A case that needs a printer set up otherwise is the Linux suite's.
        for case in (case for case in mag_write_cases() if "refusal" in case and "printer" not in case):
            with self.subTest(case=case["name"]):
                result = cli(self.printer, *mag_write_arguments(case))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.splitlines()[0], "corvanta-cli: " + case["refusal"])

    def test_wifi_join_takes_the_password_from_standard_input(self):
        result = cli(self.printer, "wifi", "join", "Front Office", "--password-stdin", given="reception2024\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(self.run_ok("--json", "wifi", "status"))["network"], "Front Office")

    def test_without_a_console_nothing_is_asked(self):
        cases = [
            (["wifi", "join", "Workshop"], True,
             "No terminal to ask for the WiFi password on; give it on standard input with --password-stdin."),
            (["restart"], False, "restart restarts the printer, which forgets its current error (127.0.0.1:{port}), "
                                 "and there is no terminal to confirm it on; add --yes to go ahead."),
        ]
        for arguments, confirmed, sentence in cases:
            with self.subTest(arguments=arguments):
                result = cli(self.printer, *arguments, confirmed=confirmed)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.splitlines()[0],
                                 "corvanta-cli: " + sentence.format(port=self.printer.port))

    def test_no_printer_at_the_address(self):
        with unused_loopback_port() as port:
            result = subprocess.run([EMULATOR, CLI, "--ip", "127.0.0.1", "--port", str(port), "info"],
                                    capture_output=True, encoding="utf-8", timeout=120)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(result.stderr.strip(),
                         "corvanta-cli: Cannot open the printer 127.0.0.1:%d: Connection refused." % port)


if __name__ == "__main__":
    unittest.main()
