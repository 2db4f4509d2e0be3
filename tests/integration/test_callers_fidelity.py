"""Each call that vornakel-callers lists is the record that the run wrote:
the same name and city, byte for byte, whatever the caller typed, and the
same time, also when many nodes write the log at once and when a run
crosses midnight or the autumn clock change."""

import concurrent.futures
import json
import os

import harness
from test_vornakel_callers import door_file

CALLERS = harness.program_path("vornakel-callers")
LASTCALL = harness.program_path("vornakel-lastcall")
SEPARATOR = "-" * 75


class FidelityTest(harness.TreeTest):
    def listed(self, *args, env=None):
        """The calls vornakel-callers lists as JSON, newest first."""
        result = self.tree.run("--format", "json", "--limit", "100000",
                               *args, harness.host_path(self.tree.path(
                                   "prog", "VORNAKEL.LOG")),
                               program=CALLERS, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def record(self, lastcall):
        """The record at the start of `lastcall`, as vornakel-lastcall
        shows it."""
        result = self.tree.run(harness.host_path(lastcall), "--json",
                               program=LASTCALL)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)


class CallerTextsReadBack(FidelityTest):
    def test_every_name_and_city_as_the_record_holds_it(self):
        self.tree.standard_setup()
        cases = [
            (b"\\x1B[2J TYPED", b"\\x07 TYPED TOO"),
            (b"\x1b[2J REAL ESC", b"BELL \x07 CITY"),
            (b"C:\\DOS\\", b"\\\\SERVER\\SHARE\\"),
            (b"LITERAL \\x5C", b"\\x5C\\x1B"),
            (b"\x8e\x99\x9a \x81BER", b"K\x94LN \xe1 M\x81NCHEN"),
            (b"N" * 29 + b"\\", b"C" * 39 + b"\\"),
            (b"\\" * 30, b"\\x" * 20),
            (b"A" * 35, b"B" * 45),
        ]
        for name, city in cases:
            with self.subTest(name=name, city=city):
                self.tree.write("c/SF/SFDOORS.DAT",
                                door_file(7, name, 2400, 20, 1, city))
                result = self.tree.run("/N:1")
                self.assertEqual(result.returncode, 0, result.stdout)
                record = self.record(self.tree.path("c", "FD", "LASTCALL.FD"))
                listed = self.listed("--limit", "1")[0]
                for key in ("name", "city", "call_time", "call_time_seconds"):
                    self.assertEqual(listed[key], record[key], key)
        # The ordinary names are written as they were typed.
        log = self.tree.log()
        self.assertIn(b"User Name: C:\\DOS\\\r\n", log)
        self.assertIn(b"User Name: \\x5Cx1B[2J TYPED\r\n", log)
        self.assertIn(b"User Name: \\x1B[2J REAL ESC\r\n", log)


class ManyNodesAtOnce(FidelityTest):
    # Fewer under an emulator, whose every program start is slow.
    NODES = 8 if harness.RUNNER else 16
    RUNS = 6 if harness.RUNNER else 12

    def test_every_call_keeps_the_time_of_its_record(self):
        # Each node its own door file and its own LASTCALL.FD (through its
        # own profile), all of them one log.
        for node in range(1, self.NODES + 1):
            self.tree.write("prog/NODE%d.INI" % node, [
                "[NODE_%d]" % node, "ROOT_DIR%d=C:\\N%d" % (node, node), "",
                "[VORN_AKEL]", "FD_DIR=C:\\FD%d" % node, ""])
            self.tree.write("c/FD%d/LASTCALL.FD" % node, b"")

        def node_calls(node):
            times = {}
            for run in range(self.RUNS):
                name = b"NODE %d RUN %d" % (node, run)
                self.tree.write("c/N%d/SFDOORS.DAT" % node,
                                door_file(node, name, 9600, 10, node, b"X"))
                result = self.tree.run("/N:%d" % node,
                                       "/C:NODE%d.INI" % node)
                if result.returncode != 0:
                    return result.stdout + result.stderr
                record = self.record(
                    self.tree.path("c", "FD%d" % node, "LASTCALL.FD"))
                times[record["name"]] = record["call_time_seconds"]
            return times

        with concurrent.futures.ThreadPoolExecutor(self.NODES) as pool:
            results = list(pool.map(node_calls, range(1, self.NODES + 1)))
        recorded = {}
        for result in results:
            self.assertIsInstance(result, dict, result)
            recorded.update(result)
        listed = {call["name"]: call["call_time_seconds"]
                  for call in self.listed()}
        self.assertEqual(listed, recorded)
        self.assertEqual(len(listed), self.NODES * self.RUNS)


def block(begin, record, end, name, begin_date, end_date):
    """A run's lines as it writes them, with the times given for its begin
    line, its record and its end line."""
    return [SEPARATOR,
            "%s * Begin VORNAKEL v1.00 on %s" % (begin, begin_date),
            "%s - Loading VORNAKEL Configuration" % begin,
            "%s + LASTCALL.FD updated successfully" % record,
            "%s >      User Name: %s" % (record, name),
            "%s >           From: SPRINGFIELD" % record,
            "%s >         User #:    12" % record,
            "%s >          Level:    10" % record,
            "%s >          Speed:  9600" % record,
            "%s >           Node:     1" % record,
            "%s * End VORNAKEL v1.00 on %s" % (end, end_date)]


class CraftedLogs(FidelityTest):
    def listed_times(self, lines, zone):
        self.tree.write("prog/VORNAKEL.LOG", lines)
        return [call["time"] for call in self.listed(env={"TZ": zone})]

    def test_a_run_across_midnight(self):
        interleaved = block("23:59:59", "23:59:59", "23:59:59", "LATE",
                            "12/31/25", "12/31/25")
        # A second node's begin line, after midnight, between the first
        # run's begin line and its record.
        interleaved[3:3] = block("00:00:00", "", "", "", "01/01/26", "")[:3]
        cases = [
            ("another run's begin line after midnight", interleaved),
            ("midnight between the record and the end line",
             block("23:59:58", "23:59:59", "00:00:00", "M", "12/31/25",
                   "01/01/26")),
        ]
        for label, lines in cases:
            with self.subTest(label):
                self.assertEqual(self.listed_times(lines, "EST5"),
                                 ["2025-12-31T23:59:59-05:00"])

    @harness.native_only("the Windows C library reads no daylight-saving "
                         "rules from TZ")
    def test_a_run_across_the_autumn_clock_change(self):
        new_york = "EST5EDT,M3.2.0,M11.1.0"
        cases = [
            ("the clock put back within the run",
             block("01:59:59", "01:00:00", "01:00:00", "BACK", "11/01/26",
                   "11/01/26"), "2026-11-01T01:00:00-05:00"),
            ("the record before the clock went back",
             block("01:59:58", "01:59:59", "01:00:00", "BEFORE", "11/01/26",
                   "11/01/26"), "2026-11-01T01:59:59-04:00"),
        ]
        for label, lines, time in cases:
            with self.subTest(label):
                self.assertEqual(self.listed_times(lines, new_york), [time])
