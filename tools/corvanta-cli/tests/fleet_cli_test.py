#!/usr/bin/env python3
"""scan, inventory, diff and update-software --fleet run as processes against
several simulated printer programs, each on the printer port of its own
address in one /24 block of the loopback network (never outside 127.0.0.0/8).
"""

import json
import pathlib
import random
import select
import signal
import subprocess
import tempfile
import time
import unittest

from cli_test import CLI, SIMULATOR, cli, printer_data


class LoopbackPrinters:
    """printersim processes on HOST addresses of a random 127.a.b.0/24 block."""

    def __init__(self, folder, hosts):
        """hosts: {host number: (printersim options, setting changes or None)}"""
        for _ in range(16):
            self.prefix = "127.%d.%d." % (random.randint(1, 254), random.randint(0, 255))
            self.processes = []
            self.by_host = {}
            if all(self._start(folder, host, options, changes) for host, (options, changes) in hosts.items()):
                return
            self.stop()
        raise RuntimeError("no loopback block had the printer port free")

    def _start(self, folder, host, options, changes):
        arguments = [SIMULATOR, "--bind", self.address(host), "--port", "9100", "--output", str(folder)]
        if changes:
            settings = folder / ("printer-%d.xml" % host)
            settings.write_text(printer_data(changes), encoding="utf-8")
            arguments += ["--settings", str(settings)]
        process = subprocess.Popen(arguments + list(options), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        for line in process.stdout:
            if line.startswith("Cards: "):
                self.processes.append(process)
                self.by_host[host] = process
                return True
        process.communicate(timeout=30)
        return False

    def address(self, host):
        return self.prefix + str(host)

    def wait_for_output(self, host, start, timeout=30):
        """Reads a printer's output up to a line that begins with `start` (a
        "Fault: " line is printed as the fault fires)."""
        stdout = self.by_host[host].stdout
        while select.select([stdout], [], [], timeout)[0]:
            line = stdout.readline()
            if not line or line.startswith(start):
                return line
        raise AssertionError("printersim at %s printed no line starting %r within %d s"
                             % (self.address(host), start, timeout))

    def stop(self):
        for process in self.processes:
            process.terminate()
            process.communicate(timeout=30)
        self.processes = []


def serial(text):
    return {"id-printer-serial": {"value": text}}


class FleetTestCase(unittest.TestCase):
    HOSTS = {}

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-fleet-test-"))
        self.printers = LoopbackPrinters(self.folder, self.HOSTS)
        self.addCleanup(self.printers.stop)

    def run_tool(self, *arguments, status=0, confirmed=True):
        result = cli(*arguments, timeout=120, confirmed=confirmed)
        self.assertEqual(result.returncode, status, result.stdout + result.stderr)
        return result


class ScanAndInventoryTest(FleetTestCase):
    # 1 and 2 answer; 3 accepts and never answers; 4 answers with a damaged
    # checksum; 5 and 6 hold no printer.
    HOSTS = {
        1: ([], serial("FLEET0001")),
        2: ([], {**serial("FLEET0002"), "clean-overdue": {"value": "true"}}),
        3: (["--fault", "no-reply:-1"], None),
        4: (["--fault", "flip-checksum-bit:-1"], None),
    }

    def test_scan_lists_exactly_the_answering_printers_and_names_the_others(self):
        span = self.printers.address(1) + "-6"
        result = self.run_tool("--json", "scan", span, "--deadline", "1000")
        document = json.loads(result.stdout)
        self.assertEqual(document["schema"], 1)
        self.assertEqual(document["addresses"], 6)
        self.assertEqual([(p["address"], p["serial"], p["model"], p["version"], p["error"]) for p in document["printers"]],
                         [(self.printers.address(1), "FLEET0001", "KV718 Duplex", "4.2.17", None),
                          (self.printers.address(2), "FLEET0002", "KV718 Duplex", "4.2.17", None)])
        self.assertEqual({o["address"]: o["outcome"] for o in document["others"]},
                         {self.printers.address(3): "no-answer", self.printers.address(4): "damaged-reply",
                          self.printers.address(5): "refused", self.printers.address(6): "refused"})
        self.assertIn("6 addresses tried: 2 printer(s) answered", result.stderr)

        text = self.run_tool("scan", span, "--deadline", "1000").stdout.splitlines()
        self.assertEqual(len(text), 4, text)  # two printers, the silent and the damaged address
        self.assertTrue(text[0].startswith(self.printers.address(1) + "  KV718 Duplex  FLEET0001  4.2.17"), text)

    def test_inventory_in_both_formats_from_a_range_a_list_and_a_scan(self):
        listing = self.folder / "fleet.txt"
        listing.write_text("# the office\n%s\n%s  # front desk\n\n%s\n" % (
            self.printers.address(1), self.printers.address(2), self.printers.address(5)))
        scanned = self.folder / "scan.json"
        scanned.write_text(self.run_tool("--json", "scan", self.printers.address(1) + "-2").stdout)
        ranges = self.folder / "ranges.txt"
        ranges.write_text("%s-2\n%s-6\n" % (self.printers.address(1), self.printers.address(5)))
        cases = [
            ("range", self.printers.address(1) + "-2", 0, [1, 2]),
            ("list", str(listing), 3, [1, 2, 5]),
            ("scan", str(scanned), 0, [1, 2]),
            # In a range, an address where nothing listens is no failed printer: it is counted, not a row.
            ("ranges", str(ranges), 0, [1, 2]),
        ]
        for name, source, status, hosts in cases:
            with self.subTest(name):
                rows = json.loads(self.run_tool("--json", "inventory", "--from", source, status=status).stdout)
                self.assertEqual(rows["schema"], 1)
                self.assertEqual([r["address"] for r in rows["printers"]], [self.printers.address(h) for h in hosts])
                first, second = rows["printers"][0], rows["printers"][1]
                self.assertEqual((first["cards"], first["printhead-cards"], first["cards-since-cleaning"]),
                                 (18342, 6120, 412))
                self.assertEqual((first["cleaning-overdue"], second["cleaning-overdue"]), (False, True))
                if 5 in hosts:
                    self.assertFalse(rows["printers"][2]["answered"])
                    self.assertIn("refused", rows["printers"][2]["reason"])

                result = self.run_tool("inventory", "--from", source, "--csv", status=status)
                if name == "ranges":
                    self.assertIn("4 addresses tried: 2 printer(s) answered; 2 refused the connection", result.stderr)
                csv = result.stdout.splitlines()
                self.assertEqual(csv[0], "address,model,serial,version,cards,printhead-cards,cards-since-cleaning,"
                                         "cleaning-overdue,error,reason")
                self.assertEqual(csv[2], "%s,KV718 Duplex,FLEET0002,4.2.17,18342,6120,412,true,," %
                                 self.printers.address(2))
                self.assertEqual(len(csv), len(hosts) + 1)

    def twenty_two_blocks(self):
        listing = self.folder / "blocks.txt"
        listing.write_text("".join("127.%d.%d.0/22\n" % (200 + n // 4, (n % 4) * 4 * 8) for n in range(8)))
        return listing

    def test_json_failures_say_why(self):
        listing = self.folder / "silent.txt"
        listing.write_text(self.printers.address(3) + "\n")
        image = self.folder / "update.bin"
        image.write_bytes(b"KVIMG\x01id-version-system=5.0.1\0id-model-name=KV718 Duplex\0" + bytes(2000))
        cases = [
            # arguments, exit status, words of the message
            (["scan", self.printers.address(5) + "-6", "--deadline", "1000"], 3, "No printer answered"),
            (["inventory", "--from", str(listing), "--deadline", "1000"], 3, "did not answer"),
            (["update-software", str(image), "--fleet", self.printers.address(4), "--deadline", "1000"], 1,
             "not updated"),
        ]
        for arguments, status, words in cases:
            with self.subTest(arguments[0]):
                result = self.run_tool("--json", *arguments, status=status)
                error = json.loads(result.stdout)["error"]
                self.assertEqual(error["exit"], status)
                self.assertIn(words, error["message"])
                self.assertIn(error["message"], result.stderr)

    def test_a_silent_printer_gets_the_deadline_given(self):
        for deadline in [1000, 2500]:
            with self.subTest(deadline=deadline):
                started = time.monotonic()
                result = self.run_tool("scan", self.printers.address(3), "--deadline", str(deadline), status=3)
                took = time.monotonic() - started
                self.assertIn("no answer within the deadline", result.stderr)
                self.assertGreater(took, deadline / 1000 * 0.95)
                self.assertLess(took, deadline / 1000 + 1.5)

    def test_a_scan_takes_the_port_given(self):
        cases = [("9100", 0), ("9", 3)]
        for port, status in cases:
            with self.subTest(port=port):
                self.run_tool("scan", self.printers.address(1), "--port", port, status=status)

    def test_refusals_before_any_printer_is_asked(self):
        cases = [
            (["scan", "127.0.0.0/21"], "holds 2048 addresses; name at most 1024"),
            (["scan", "127.0.0.1-127.0.9.0"], "holds 2304 addresses"),
            (["scan", "printers.local"], "is not an address range"),
            (["inventory", "--from", self.printers.address(1)], "Choose one table format"),
            (["diff", self.printers.address(1)], "Name two printers"),
            (["update-software", str(self.folder / "missing.bin"), "--fleet", self.printers.address(1)],
             "missing.bin"),
            (["scan", "%s-3" % self.printers.address(1), "--ip", self.printers.address(1)],
             "--ip names one printer"),
            (["update-software", "image.bin", "--fleet", self.printers.address(1), "--ip", self.printers.address(2)],
             "--ip names one printer"),
            (["update-software", "--wait", "image.bin", "--fleet", self.printers.address(1)],
             "--fleet waits for every printer"),
            (["--json", "update-software", "image.bin", "--fleet", self.printers.address(1), "--report", "-"],
             "--json and --report - would both write"),
            (["diff", "%s:9100" % self.printers.address(1), "%s-2" % self.printers.address(1)],
             "names no printer"),
            (["inventory", "--csv", "--from", str(self.twenty_two_blocks())], "holds 8176 addresses"),
        ]
        for arguments, sentence in cases:
            with self.subTest(arguments[0] + " " + arguments[1]):
                result = self.run_tool(*arguments, status=2)
                self.assertIn(sentence, result.stderr)


class InterruptTest(FleetTestCase):
    # 1 answers; 2 and 3 accept and never answer.
    HOSTS = {
        1: ([], None),
        2: (["--fault", "no-reply:-1"], None),
        3: (["--fault", "no-reply:-1"], None),
    }

    def test_ctrl_c_stops_promptly_says_so_and_exits_130(self):
        image = self.folder / "update.bin"
        image.write_bytes(b"KVIMG\x01id-version-system=5.0.1\0id-model-name=KV718 Duplex\0" + bytes(2000))
        span = "%s-3" % self.printers.address(2)
        cases = [
            # arguments, words of the last line on stderr
            (["scan", span, "--in-flight", "1", "--deadline", "3000"], "The search was interrupted"),
            (["--json", "scan", span, "--in-flight", "1", "--deadline", "3000"], "The search was interrupted"),
            (["update-software", str(image), "--fleet", span, "--parallel", "1", "--deadline", "3000"],
             "The update was interrupted"),
        ]
        for arguments, words in cases:
            with self.subTest(arguments=arguments[:2]):
                process = subprocess.Popen([CLI, "--yes"] + arguments, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, encoding="utf-8")
                # A second into the first address's probe (it has the request it
                # never answers): 2 s are left of its deadline.
                self.assertTrue(self.printers.wait_for_output(2, "Fault: ").strip())
                time.sleep(1)
                process.send_signal(signal.SIGINT)
                interrupted = time.monotonic()
                out, err = process.communicate(timeout=60)
                # The address under way keeps at most what is left of its deadline.
                self.assertLess(time.monotonic() - interrupted, 2.5)
                self.assertEqual(process.returncode, 130, err)
                self.assertIn(words, err.splitlines()[-1])
                if "--json" in arguments:
                    self.assertEqual(json.loads(out)["error"]["exit"], 130)


class DiffTest(FleetTestCase):
    HOSTS = {
        1: ([], serial("FLEET0001")),
        2: ([], serial("FLEET0002")),
        3: ([], {**serial("FLEET0003"), "delta-print-power": {"value": "3"}}),
    }

    def test_differences_with_identity_apart(self):
        a, b, c = (self.printers.address(h) for h in (1, 2, 3))
        alike = self.run_tool("--json", "diff", a, b)
        document = json.loads(alike.stdout)
        self.assertTrue(document["alike"])
        self.assertEqual(document["settings"], [])
        self.assertIn({"key": "id-printer-serial", "first": "FLEET0001", "second": "FLEET0002"}, document["identity"])
        # Values typed as every document types them; HOST:PORT names a printer as --ip does.
        typed = json.loads(self.run_tool("--json", "diff", a + ":9100", c, status=1).stdout)
        self.assertIn({"key": "delta-print-power", "first": 2, "second": 3}, typed["settings"])
        self.assertEqual((typed["first"], typed["second"]), (a + ":9100", c + ":9100"))

        different = self.run_tool("diff", a, c, status=1).stdout
        self.assertIn('delta-print-power: "2" | "3"', different)
        self.assertIn("Identity (differs from printer to printer):", different)
        self.assertLess(different.index("delta-print-power"), different.index("Identity"))

    def test_against_a_backup(self):
        backup = self.folder / "a.json"
        self.run_tool("--ip", self.printers.address(1), "backup", "-o", str(backup))
        cases = [(2, 0, None), (3, 1, '"3" | "2"')]
        for host, status, line in cases:
            with self.subTest(host=host):
                result = self.run_tool("--ip", self.printers.address(host), "diff", "--backup", str(backup),
                                       status=status)
                if line:
                    self.assertIn("delta-print-power: " + line, result.stdout)
                document = json.loads(self.run_tool("--json", "--ip", self.printers.address(host), "diff",
                                                    "--backup", str(backup), status=status).stdout)
                self.assertEqual((document["first"], document["second"]),
                                 (self.printers.address(host) + ":9100", str(backup)))


class FleetUpdateTest(FleetTestCase):
    HOSTS = {
        1: ([], None),
        2: ([], None),
        3: (["--fault", "reset-on-payload"], None),
        4: ([], {"id-version-system": {"value": "5.0.1"}}),
        5: ([], {"id-model-name": {"value": "KV300"}}),
        6: ([], None),
    }

    def test_staged_update_reports_every_printer(self):
        image = self.folder / "update.bin"
        image.write_bytes(b"KVIMG\x01id-version-system=5.0.1\0id-model-name=KV718 Duplex\0" + bytes(200000))
        report = self.folder / "report.json"
        fleet = ["update-software", str(image), "--fleet", self.printers.address(1) + "-7"]
        # With no terminal to ask on, a lasting change needs --yes; nothing is sent without it.
        refused = self.run_tool(*fleet, status=2, confirmed=False)
        self.assertIn("--yes", refused.stderr)
        self.assertFalse(report.exists())
        result = self.run_tool(*fleet, "--parallel", "2", "--report", str(report), status=1)
        lines = {line.split()[0].rstrip(":"): line for line in result.stdout.splitlines()}
        self.assertEqual(len(lines), 7, result.stdout)
        expected = {1: "updated, 4.2.17 -> 5.0.1", 2: "updated, 4.2.17 -> 5.0.1", 3: "FAILED. The transfer broke off",
                    4: "skipped, already runs 5.0.1", 5: "skipped, the file is for KV718 Duplex",
                    6: "updated, 4.2.17 -> 5.0.1", 7: "not reached, refused the connection"}
        for host, part in expected.items():
            self.assertIn(part, lines[self.printers.address(host)])
        document = json.loads(report.read_text())
        self.assertEqual(document["schema"], 1)
        self.assertEqual(document["version"], "5.0.1")
        self.assertEqual([p["outcome"] for p in document["printers"]],
                         ["updated", "updated", "failed", "already-current", "other-model", "updated", "not-reached"])
        for host, version in [(1, "5.0.1"), (3, "4.2.17"), (6, "5.0.1")]:
            got = json.loads(self.run_tool("--json", "--ip", self.printers.address(host), "get",
                                           "id-version-system").stdout)
            self.assertEqual(got["id-version-system"], version)


class FleetVersionRulesTest(FleetTestCase):
    HOSTS = {
        1: ([], {"id-version-system": {"value": "5.0.1"}}),
        2: ([], None),
    }

    def test_older_images_and_reinstalls_only_when_allowed(self):
        image = self.folder / "update.bin"
        image.write_bytes(b"KVIMG\x01id-version-system=4.3.0\0id-model-name=KV718 Duplex\0" + bytes(2000))
        fleet = ["update-software", str(image), "--fleet", self.printers.address(1) + "-2"]
        runs = [
            # options, what each printer's line says
            ([], {1: "skipped, runs 5.0.1, newer than the file's 4.3.0", 2: "updated, 4.2.17 -> 4.3.0"}),
            (["--allow-older"], {1: "updated, 5.0.1 -> 4.3.0", 2: "skipped, already runs 4.3.0"}),
            (["--reinstall"], {1: "updated, 4.3.0 -> 4.3.0", 2: "updated, 4.3.0 -> 4.3.0"}),
        ]
        for options, expected in runs:
            with self.subTest(options=options):
                # A printer passed over for its version is no failure.
                result = self.run_tool(*fleet, *options)
                lines = {line.split()[0].rstrip(":"): line for line in result.stdout.splitlines()}
                for host, part in expected.items():
                    self.assertIn(part, lines[self.printers.address(host)])


if __name__ == "__main__":
    unittest.main()
