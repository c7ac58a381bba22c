#!/usr/bin/env python3
"""Field recordings: a session of the tool recorded against the simulator
program (--record), then replayed by it (printersim --replay) to the same
output; a step that departs from the recording is named on both sides.

CTest passes the same paths as to cli_test.py, and READ_RECORDING (the
reader script).
"""

import json
import os
import pathlib
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

from cli_test import DATA, Simulator, cli

READER = os.environ["READ_RECORDING"]


def png(width, height):
    """A small grey PNG for the print command."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x80\x80\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class RecordingTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-recording-test-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        (self.folder / "card.png").write_bytes(png(96, 60))
        (self.folder / "image.bin").write_bytes(b"\x7fIMG id-version-system=5.0.1 " + bytes(range(256)) * 64)

    def simulator(self, *options):
        cards = pathlib.Path(tempfile.mkdtemp(prefix="cards-", dir=self.folder))
        simulator = Simulator(cards, *options)
        self.addCleanup(lambda: simulator.process.poll() is not None or simulator.stop())
        return simulator

    @staticmethod
    def stopped(simulator):
        """Stops the simulator as Ctrl+C would; its exit status and stderr."""
        simulator.process.terminate()
        _, errors = simulator.process.communicate(timeout=30)
        return simulator.process.returncode, errors

    def record(self, steps, recording, *options):
        printer = self.simulator()
        results = [cli("--record", str(recording), *options, *step, printer=printer) for step in steps]
        self.stopped(printer)
        return results

    @staticmethod
    def same_output(result, port):
        """What a run showed, with the printer's port (which differs between runs) left out."""
        def plain(text):
            return text.replace("127.0.0.1:%d" % port, "127.0.0.1:PORT")
        return result.returncode, plain(result.stdout), plain(result.stderr)


class RecordAndReplayTest(RecordingTestCase):
    STEPS = {
        "info": [["info"]],
        "backup": [["backup", "-o", "{folder}/backup.json"]],
        "print": [["print", "--copies", "2", "{folder}/card.png"]],
        "mag-write": [["mag-write", "--track1", "RECORDED", "--track2", "1234"]],
        "update-software": [["update-software", "{folder}/image.bin"]],
    }

    def steps(self, name):
        return [[word.format(folder=self.folder) for word in step] for step in self.STEPS[name]]

    @staticmethod
    def backup_settings(path):
        """A backup as the printer's replies made it: without the time it was written."""
        if not path.exists():
            return None
        document = json.loads(path.read_text(encoding="utf-8"))
        document.pop("created")
        return document

    def test_each_session_replays_to_the_same_output(self):
        for name in self.STEPS:
            with self.subTest(session=name):
                recording = self.folder / (name + ".jsonl")
                printer = self.simulator()
                recorded = [cli("--record", str(recording), *step, printer=printer) for step in self.steps(name)]
                self.stopped(printer)
                for result in recorded:
                    self.assertEqual(result.returncode, 0, result.stderr)
                backup = self.folder / "backup.json"
                recorded_backup = self.backup_settings(backup)

                replay = self.simulator("--replay", str(recording))
                replayed = [cli(*step, printer=replay) for step in self.steps(name)]
                status, log = self.stopped(replay)
                self.assertEqual([self.same_output(result, replay.port) for result in replayed],
                                 [self.same_output(result, printer.port) for result in recorded])
                self.assertEqual((status, log), (0, ""))
                if recorded_backup is not None:
                    self.assertEqual(self.backup_settings(backup), recorded_backup)
                    backup.unlink()

    def test_a_changed_step_is_named_by_the_tool_and_the_simulator(self):
        recording = self.folder / "mag-write.jsonl"
        [recorded] = self.record(self.steps("mag-write"), recording)
        self.assertEqual(recorded.returncode, 0, recorded.stderr)

        replay = self.simulator("--replay", str(recording))
        changed = cli("mag-write", "--track1", "CHANGED", "--track2", "1234", printer=replay)
        status, log = self.stopped(replay)
        # The printer's refusal names the request and shows where the texts part.
        self.assertEqual(changed.returncode, 1, changed.stderr)
        self.assertRegex(changed.stderr, r"Request \d+ \(line \d+ of the recording\) departs from the "
                                         r"recording: its text differs\. Received: \.\.\..*Recorded: \.\.\.")
        self.assertEqual(status, 3)
        self.assertRegex(log, r"the replay departed: Request \d+ \(line \d+ of the recording\) departs")
        recorded_line = re.search(r"\n  recorded: (.*)\n", log).group(1)
        received_line = re.search(r"\n  received: (.*)\n", log).group(1)
        self.assertNotEqual(recorded_line, received_line)
        # The log holds both texts whole.
        for text in (recorded_line, received_line):
            self.assertRegex(text, r"^<prn><card>.*</prn>$")

    def test_a_replay_with_the_recorded_timing_answers_the_same(self):
        recording = self.folder / "info.jsonl"
        [recorded] = self.record(self.steps("info"), recording)
        replay = self.simulator("--replay", str(recording), "--replay-timing")
        replayed = cli("info", printer=replay)
        self.assertEqual(self.stopped(replay), (0, ""))
        self.assertEqual((replayed.returncode, replayed.stdout), (0, recorded.stdout))

    def test_a_replay_stopped_before_its_end_says_so(self):
        recording = self.folder / "backup.jsonl"
        self.record(self.steps("backup"), recording)
        replay = self.simulator("--replay", str(recording))
        status, log = self.stopped(replay)
        self.assertEqual(status, 4)
        self.assertRegex(log, r"stopped after 0 of the \d+ recorded requests")


class RecordingFileTest(RecordingTestCase):
    def test_a_wifi_password_never_reaches_the_recording(self):
        recording = self.folder / "wifi.jsonl"
        printer = self.simulator()
        password = "reception2024"
        result = subprocess.run(
            [os.environ["CORVANTA_CLI"], "--yes", "--ip", "127.0.0.1", "--port", str(printer.port), "--record",
             str(recording), "wifi", "join", "Front Office", "--password-stdin"],
            input=password + "\n", capture_output=True, encoding="utf-8", timeout=120)
        self.stopped(printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        content = recording.read_text(encoding="utf-8")
        self.assertIn("wifi-network", content)
        for form in (password, password.encode().hex(), password.encode().hex().upper()):
            self.assertNotIn(form, content)

    def test_payloads_over_the_limit_are_kept_by_size_and_checksum(self):
        recording = self.folder / "update.jsonl"
        image = self.folder / "image.bin"
        self.record([["update-software", str(image)]], recording, "--record-payload-limit", "1K")
        content = recording.read_text(encoding="utf-8")
        line = next(line for line in content.splitlines() if '"size":%d' % image.stat().st_size in line)
        self.assertNotIn("base64", line)
        self.assertIn('"crc32"', line)
        # The replay still tells this payload from another of the same size.
        replay = self.simulator("--replay", str(recording))
        image.write_bytes(image.read_bytes()[:-1] + b"\x00")
        self.assertNotEqual(cli("update-software", str(image), printer=replay).returncode, 0)
        self.assertEqual(self.stopped(replay)[0], 3)

    def test_the_file_is_the_owners_and_a_planted_link_is_replaced(self):
        victim = self.folder / "victim.txt"
        victim.write_text("keep me\n")
        recording = self.folder / "planted.jsonl"
        recording.symlink_to(victim)
        [refused] = self.record([["info"]], recording)
        self.assertEqual(refused.returncode, 2)
        self.assertIn("it is a symbolic link", refused.stderr)
        self.assertEqual(victim.read_text(), "keep me\n")
        recording.unlink()
        victim.chmod(0o644)
        [result] = self.record([["info"]], victim)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(victim.stat().st_mode & 0o777, 0o600)
        self.assertTrue(victim.read_text().startswith('{"format":"corvanta-field-recording"'))

    def test_a_tool_ended_by_ctrl_c_leaves_the_session_so_far(self):
        printer = self.simulator("--fault", "late-reply", "--late-reply-delay", "20000")
        recording = self.folder / "interrupted.jsonl"
        tool = subprocess.Popen([os.environ["CORVANTA_CLI"], "--yes", "--ip", "127.0.0.1", "--port",
                                 str(printer.port), "--record", str(recording), "update-software",
                                 str(self.folder / "image.bin")],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
        # Once the fault fired the tool waits for the late reply.
        self.assertTrue(printer.wait_for_output("Fault: ").strip())
        tool.send_signal(signal.SIGINT)
        tool.communicate(timeout=60)
        self.assertEqual(tool.returncode, 130)
        lines = [json.loads(line) for line in recording.read_text(encoding="utf-8").splitlines()]
        self.assertEqual(lines[0]["format"], "corvanta-field-recording")
        self.assertIn({"event": "session-opened"}, [{"event": line.get("event")} for line in lines])
        self.assertEqual(lines[-1].get("frame"), "sent", lines[-1])
        self.assertIn("<get>", lines[-1]["text"])
        shown = subprocess.run([sys.executable, READER, str(recording)], capture_output=True, encoding="utf-8",
                               timeout=60)
        self.assertEqual(shown.returncode, 0, shown.stderr)

    def test_a_support_bundle_carries_the_recording_so_far(self):
        printer = self.simulator()
        recording = self.folder / "with-bundle.jsonl"
        bundle = self.folder / "bundle.zip"
        result = cli("--record", str(recording), "support-bundle", "-o", str(bundle), printer=printer)
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(bundle) as archive:
            carried = archive.read("recording.jsonl").decode("utf-8").splitlines()
            manifest = json.loads(archive.read("manifest.json"))
        self.assertIn("recording.jsonl", [entry["name"] for entry in manifest["files"]])
        self.assertEqual(json.loads(carried[0])["format"], "corvanta-field-recording")
        # Taken while the session ran: the recording's start, the report's request among it.
        whole = recording.read_text(encoding="utf-8").splitlines()
        self.assertEqual(carried, whole[:len(carried)])
        self.assertTrue(any('"frame":"sent"' in line for line in carried))

    def test_an_unwritable_recording_is_bad_usage_before_the_printer(self):
        printer = self.simulator()
        result = cli("--record", str(self.folder / "no-such-folder" / "r.jsonl"), "info", printer=printer)
        self.assertEqual(result.returncode, 2)
        self.assertIn("Cannot write", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_the_reader_script_prints_the_frames(self):
        recording = self.folder / "info.jsonl"
        self.record([["info"]], recording)
        shown = subprocess.run([sys.executable, READER, str(recording)], capture_output=True, encoding="utf-8",
                               timeout=60)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        lines = shown.stdout.splitlines()
        self.assertRegex(lines[0], r"^corvanta-cli \S+ .*127\.0\.0\.1:\d+")
        self.assertTrue(any(re.match(r"^\s*\d+ ms -> .*<get>", line) for line in lines), shown.stdout)
        self.assertTrue(any(re.match(r"^\s*\d+ ms <- .*<get-response>", line) for line in lines), shown.stdout)
        self.assertTrue(any("session-closed" in line for line in lines), shown.stdout)

    def test_a_recording_that_cannot_be_replayed_is_refused_at_start(self):
        cases = [
            ("cut-off.jsonl", '{"format":"corvanta-field-recording","version":1,"payload-limit":16}\n{"frame":"se',
             "Line 2: cut off before its end"),
            ("version.jsonl", '{"format":"corvanta-field-recording","version":9,"payload-limit":16}\n',
             "Line 1: a recording of format version 9"),
        ]
        for name, content, sentence in cases:
            with self.subTest(recording=name):
                path = self.folder / name
                path.write_text(content)
                started = subprocess.run([os.environ["PRINTERSIM"], "--port", "0", "--replay", str(path)],
                                         capture_output=True, encoding="utf-8", timeout=60)
                self.assertEqual(started.returncode, 2)
                self.assertIn("printersim: cannot replay %s: %s" % (path, sentence), started.stderr)


if __name__ == "__main__":
    unittest.main()
