"""vornakel-callers driven as a sysop would: the calls in logs that runs of
vornakel wrote (several nodes, stopped runs among them), in every format,
across rotated and compressed logs, past torn and foreign logs, and the
bulletin put in place for the BBS."""

import csv
import datetime
import gzip
import io
import json
import os
import re
import shutil
import struct
import unittest

import harness

CALLERS = harness.program_path("vornakel-callers")
ZONE = "EST5"  # a fixed zone without daylight saving, on either host

# The escape sequences of the bulletin itself; nothing else may be one.
OWN_SEQUENCES = [b"\x1b[1;37;44m", b"\x1b[1;33;44m", b"\x1b[0;37;40m",
                 b"\x1b[2J"]

# A caller who tries to drive the screen: clear it, ring the bell, and a
# comma and quotes for CSV; a code page 437 letter in the city.
EVIL_NAME = b"EVIL\x1b[2J\x07ME"
EVIL_CITY = b'K\x94LN, "RHEIN"'


def door_file(user, name, speed, level, node, city):
    lines = [line.encode("latin-1") for line in harness.door_lines()]
    lines[0], lines[1], lines[4] = str(user).encode(), name, str(speed).encode()
    lines[10], lines[23], lines[31] = (str(level).encode(), str(node).encode(),
                                       city)
    return b"".join(line + b"\r\n" for line in lines)


class Caller:
    def __init__(self, name, city, user, level, speed, node):
        self.name, self.city = name, city
        self.user, self.level, self.speed, self.node = user, level, speed, node
        self.time = None  # set from the log once the run has recorded it


def log_call_times(log):
    """The time of each recorded call in `log`, in its order: the begin
    line's date and the "+" line's time, as seconds of the local clock."""
    times = []
    date = None
    for line in log.split(b"\r\n"):
        begin = re.match(rb"\d\d:\d\d:\d\d \* Begin VORNAKEL v1\.00 on "
                         rb"(\d\d)/(\d\d)/(\d\d)$", line)
        if begin:
            month, day, year = (int(x) for x in begin.groups())
            date = datetime.date(2000 + year, month, day)
        written = re.match(rb"(\d\d):(\d\d):(\d\d) \+ LASTCALL", line)
        if written:
            hour, minute, second = (int(x) for x in written.groups())
            moment = datetime.datetime.combine(
                date, datetime.time(hour, minute, second))
            times.append(int((moment - datetime.datetime(1970, 1, 1))
                             .total_seconds()))
    return times


def clock_text(seconds, separator=" "):
    return (datetime.datetime(1970, 1, 1) +
            datetime.timedelta(seconds=seconds)).isoformat(separator)


def shown(text):
    """A caller's bytes with each control byte as its visible stand-in."""
    return re.sub(rb"[\x00-\x1f\x7f]",
                  lambda m: b"\\x%02X" % m.group(0)[0], text)


def assert_no_caller_control_bytes(test, output, line_end=b"\n"):
    for sequence in OWN_SEQUENCES:
        output = output.replace(sequence, b"")
    output = output.replace(line_end, b"")
    test.assertIsNone(re.search(rb"[\x00-\x1f\x7f]", output), output)


class CallersTest(harness.TreeTest):
    def callers(self, *args, env=None):
        merged = {"TZ": ZONE}
        merged.update(env or {})
        return self.tree.run(*args, program=CALLERS, env=merged)

    def assert_ok(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def set_up_nodes(self):
        self.tree.write("prog/SFBBS.INI", [
            "[NODE_1]", "ROOT_DIR1=C:\\SF", "",
            "[NODE_2]", "ROOT_DIR2=C:\\SF\\NODE2", "",
            "[VORN_AKEL]", "FD_DIR=C:\\FD", ""])
        self.tree.write("c/FD/LASTCALL.FD", b"")
        os.makedirs(self.tree.path("c", "SF", "NODE2"), exist_ok=True)

    def call(self, caller):
        """Runs vornakel for `caller` on its node; it must record the call."""
        folder = "c/SF/" if caller.node == 1 else "c/SF/NODE2/"
        self.tree.write(folder + "SFDOORS.DAT", door_file(
            caller.user, caller.name, caller.speed, caller.level, caller.node,
            caller.city))
        result = self.tree.run("/N:%d" % caller.node, env={"TZ": ZONE})
        self.assertEqual(result.returncode, 0, result.stdout)

    def stopped_runs(self):
        """Two runs that stop before the record: no LASTCALL.FD, and a
        profile that does not exist."""
        lastcall = self.tree.path("c", "FD", "LASTCALL.FD")
        os.rename(lastcall, lastcall + ".away")
        self.assertEqual(self.tree.run("/N:1", env={"TZ": ZONE}).returncode, 2)
        os.rename(lastcall + ".away", lastcall)
        self.assertEqual(self.tree.run("/C:NONE.INI", env={"TZ": ZONE})
                         .returncode, 2)

    def record_calls(self, callers, stop_after=()):
        for index, caller in enumerate(callers):
            self.call(caller)
            if index in stop_after:
                self.stopped_runs()
        times = log_call_times(self.tree.log())
        for caller, time in zip(callers[-len(times):], times[-len(callers):]):
            caller.time = time


def four_callers():
    return [Caller(b"ANNA BELL", b"OGDENVILLE", 21, 30, 2400, 1),
            Caller(b"JOHN ROE", b"SHELBYVILLE", 13, 20, 14400, 2),
            Caller(EVIL_NAME, EVIL_CITY, 666, 5, 300, 1),
            Caller(b"JANE DOE", b"SPRINGFIELD", 12, 10, 28800, 2)]


def text_table(callers):
    def line(*fields):
        time, node, user, level, speed, name, city = fields
        text = (time.ljust(19) + b" " + node.rjust(5) + b" " + user.rjust(5) +
                b" " + level.rjust(5) + b" " + speed.rjust(5) + b"  " +
                name.ljust(30) + b"  " + city)
        return text.rstrip(b" ") + b"\n"
    out = line(b"Time", b"Node", b"User", b"Level", b"Speed", b"Name", b"City")
    for c in callers:
        out += line(clock_text(c.time).encode(), b"%d" % c.node,
                    b"%d" % c.user, b"%d" % c.level, b"%d" % c.speed,
                    shown(c.name), shown(c.city))
    return out


def ansi_bulletin(callers):
    """The bulletin as callers are to see it, byte for byte."""
    frame, heading, reset = OWN_SEQUENCES[0], OWN_SEQUENCES[1], OWN_SEQUENCES[2]

    def framed(left, inside, right, colour=None):
        if colour:
            inside = colour + inside + frame
        return frame + left + inside + right + reset + b"\r\n"

    def fit(text, width):
        # The test's callers fit their columns, stand-ins and all.
        assert len(shown(text)) <= width
        return shown(text).ljust(width)

    out = reset + b"\x1b[2J"
    out += framed(b"\xd5", b"\xcd" * 77, b"\xb8")
    out += framed(b"\xb3", (b" " * 30 + b"The last callers").ljust(77),
                  b"\xb3", heading)
    out += framed(b"\xc6", b"\xcd" * 77, b"\xb5")
    out += framed(b"\xb3", b" Date     Time   Node " + b"Name".ljust(30) +
                  b" " + b"City".ljust(23) + b" ", b"\xb3", heading)
    out += framed(b"\xc3", b"\xc4" * 77, b"\xb4")
    for c in callers:
        moment = datetime.datetime(1970, 1, 1) + datetime.timedelta(
            seconds=c.time)
        out += framed(b"\xb3", b" " + moment.strftime("%m/%d/%y %H:%M").encode()
                      + b" " + (b"%d" % c.node).rjust(5) + b" " +
                      fit(c.name, 30) + b" " + fit(c.city, 23) + b" ", b"\xb3")
    out += framed(b"\xd4", b"\xcd" * 77, b"\xbe")
    return out


class CallsOfRealRuns(CallersTest):
    def setUp(self):
        super().setUp()
        self.set_up_nodes()
        self.callers_run = four_callers()
        self.record_calls(self.callers_run, stop_after=(1,))
        self.newest_first = list(reversed(self.callers_run))
        self.log = harness.host_path(self.tree.path("prog", "VORNAKEL.LOG"))

    def test_text_table_newest_first_and_what_was_passed_over(self):
        result = self.callers("--verbose", self.log)
        self.assertEqual(self.assert_ok(result), text_table(self.newest_first))
        assert_no_caller_control_bytes(self, result.stdout)
        self.assertEqual(result.stderr, (
            "vornakel-callers: %s: 4 calls; passed over 2 stopped runs, "
            "0 torn blocks, 0 foreign or garbled lines, 0 other-version "
            "blocks, 0 Ctrl-Z bytes\n" % self.log).encode())
        # A run that is fine and not verbose says nothing on standard error.
        self.assertEqual(self.callers(self.log).stderr, b"")

    def test_json_has_the_viewers_keys_and_the_record_agrees(self):
        output = self.assert_ok(self.callers("--format", "json", self.log))
        self.assertTrue(output.isascii())
        assert_no_caller_control_bytes(self, output)
        calls = json.loads(output)
        self.assertEqual(calls, [{
            "name": c.name.decode("cp437"), "city": c.city.decode("cp437"),
            "user_number": c.user, "security_level": c.level,
            "speed": c.speed, "node": c.node,
            "call_time": clock_text(c.time, "T"),
            "call_time_seconds": c.time,
            "time": clock_text(c.time, "T") + "-05:00",
        } for c in self.newest_first])
        # The caller's own bytes, escaped as JSON escapes them.
        self.assertIn(rb'"EVIL\u001B[2J\u0007ME"', output)
        # LASTCALL.FD holds the newest call, stamped a moment before its
        # record line was written.
        stamp = struct.unpack("<i", self.tree.read("c/FD/LASTCALL.FD")[80:84])
        self.assertIn(calls[0]["call_time_seconds"] - stamp[0], (0, 1))

    def test_csv_parses_back_to_the_calls(self):
        output = self.assert_ok(self.callers("--format", "csv", self.log))
        assert_no_caller_control_bytes(self, output, b"\r\n")
        self.assertTrue(output.endswith(b"\r\n"))
        self.assertNotIn(b"\n", output.replace(b"\r\n", b""))
        rows = list(csv.reader(io.StringIO(output.decode("latin-1"),
                                           newline="")))
        self.assertEqual(rows[0], ["call_time", "node", "user_number",
                                   "security_level", "speed", "name", "city"])
        self.assertEqual(rows[1:], [[
            clock_text(c.time, "T"), str(c.node), str(c.user), str(c.level),
            str(c.speed), shown(c.name).decode("latin-1"),
            c.city.decode("latin-1")] for c in self.newest_first])
        self.assertIn(b',"K\x94LN, ""RHEIN"""\r\n', output)

    def test_ansi_bulletin_byte_for_byte(self):
        output = self.assert_ok(self.callers("--format", "ansi", self.log))
        self.assertEqual(output, ansi_bulletin(self.newest_first))
        assert_no_caller_control_bytes(self, output, b"\r\n")
        for line in output.split(b"\r\n")[:-1]:
            for sequence in OWN_SEQUENCES:
                line = line.replace(sequence, b"")
            self.assertLessEqual(len(line), 80)

    def test_limit_node_and_days(self):
        newest = self.newest_first
        today = clock_text(newest[0].time)[:10]
        day_before = (datetime.date.fromisoformat(clock_text(
            newest[-1].time)[:10]) - datetime.timedelta(days=1)).isoformat()
        cases = [
            (["--limit", "2"], newest[:2]),
            (["--limit=1"], newest[:1]),
            (["--node", "1"], [c for c in newest if c.node == 1]),
            (["--node=2", "--limit", "1"], newest[:1]),
            (["--node", "3"], []),
            (["--since", day_before], newest),
            (["--until", day_before], []),
            (["--since", today, "--until", today],
             [c for c in newest if clock_text(c.time)[:10] == today]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                output = self.assert_ok(self.callers(*args, self.log))
                self.assertEqual(output, text_table(expected) if expected
                                 else b"no calls found\n")

    def test_summary_counts_per_node_and_day(self):
        output = self.assert_ok(self.callers("--summary", "--limit", "1",
                                             self.log))
        newest, oldest = self.newest_first[0], self.newest_first[-1]
        days = {}
        for c in self.newest_first:
            day = clock_text(c.time)[:10]
            days[day] = days.get(day, 0) + 1
        expected = text_table([newest]) + (
            "\nSummary: 4 calls from %s to %s\nCalls per node:\n"
            "      1  2\n      2  2\nCalls per day:\n" % (
                clock_text(oldest.time), clock_text(newest.time))).encode()
        for day in sorted(days, reverse=True):
            expected += b"  %s  %d\n" % (day.encode(), days[day])
        self.assertEqual(output, expected)
        summary = json.loads(self.assert_ok(self.callers(
            "--summary", "--format", "json", "--node", "2", self.log)))
        self.assertEqual(len(summary["calls"]), 2)
        self.assertEqual(summary["summary"]["per_node"],
                         [{"node": 2, "calls": 2}])


class RotatedLogs(CallersTest):
    def test_rotated_and_compressed_logs_read_together_in_order(self):
        # Six calls, the log rotated twice on the way as logrotate does it
        # (renamed, then compressed); the calls may well share a second, so
        # the order comes from the logs.
        self.set_up_nodes()
        callers = [Caller(b"CALLER %d" % i, b"CITY", i, 10, 2400, 1 + i % 2)
                   for i in range(6)]
        os.makedirs(self.tree.path("c", "LOGS"))
        log = self.tree.path("prog", "VORNAKEL.LOG")
        for i, caller in enumerate(callers):
            self.call(caller)
            if i == 1:
                with open(log, "rb") as f:
                    packed = gzip.compress(f.read())
                self.tree.write("c/LOGS/vornakel.log.2.gz", packed)
                os.remove(log)
            if i == 3:
                shutil.move(log, self.tree.path("c", "LOGS", "VORNAKEL.LOG.1"))
        shutil.move(log, self.tree.path("c", "LOGS", "VORNAKEL.LOG"))
        result = self.callers("--format", "csv", "--verbose",
                              "C:\\LOGS\\VORNAKEL.LOG.2.GZ", "c:/logs/vornakel.log",
                              "C:\\LOGS\\VORNAKEL.LOG.1")
        rows = list(csv.reader(io.StringIO(
            self.assert_ok(result).decode("latin-1"), newline="")))
        self.assertEqual([row[5] for row in rows[1:]],
                         ["CALLER %d" % i for i in reversed(range(6))])
        self.assertEqual(result.stderr.count(b": 2 calls; "), 3)


def a_real_block(test):
    """One block exactly as a run of vornakel wrote it."""
    test.set_up_nodes()
    test.call(Caller(b"REAL", b"TOWN", 1, 2, 3, 1))
    log = test.tree.log()
    os.remove(test.tree.path("prog", "VORNAKEL.LOG"))
    return log[log.index(b"-" * 75):]


class TornAndForeignLogs(CallersTest):
    def test_what_is_no_call_is_passed_over_and_counted(self):
        block = a_real_block(self)
        lines = block.split(b"\r\n")
        plus = next(i for i, line in enumerate(lines) if b" + LASTCALL" in line)
        torn = b"\r\n".join(lines[:plus + 3]) + b"\r\n"
        cases = [
            ("a torn block between calls", block + torn + block,
             2, "0 stopped runs, 1 torn block, 0 foreign"),
            ("a block cut inside a line", block +
             block[:block.index(b" >         User #") - 3] + b"\r\n" + block,
             2, "0 stopped runs, 1 torn block, 1 foreign or garbled line, "),
            ("a log that ends inside a record", block + torn[:-10], 1,
             "0 stopped runs, 1 torn block, 0 foreign"),
            ("lines of another program", b"Started\r\nINFO x\n" + block +
             b"\xff\xfe garbage\r\n" + b"z" * 70000 + b"\r\n", 1,
             "0 stopped runs, 0 torn blocks, 4 foreign or garbled lines, "),
            ("a block of another version",
             block.replace(b"v1.00", b"v2.00") + block, 1,
             "0 stopped runs, 0 torn blocks, 0 foreign or garbled lines, "
             "1 other-version block, 0 Ctrl-Z bytes\n"),
            ("a Ctrl-Z that a DOS editor left", block + b"\x1a" + block, 2,
             "0 stopped runs, 0 torn blocks, 0 foreign or garbled lines, "
             "0 other-version blocks, 1 Ctrl-Z byte\n"),
            ("a header and a stopped run", b"VORNAKEL Log File Started on "
             b"06/17/95 at 21:14:03\r\n" + block[:block.index(b" + LAST") - 8]
             + block, 1, "1 stopped run, 0 torn blocks, 0 foreign"),
            ("nothing but foreign bytes", bytes(range(256)), 0,
             "0 stopped runs, 0 torn blocks, 2 foreign or garbled lines, "),
        ]
        for label, data, calls, passed_over in cases:
            with self.subTest(label):
                self.tree.write("c/SF/VORNAKEL.LOG", data)
                result = self.callers("--verbose", "--format", "json",
                                      "C:\\SF\\VORNAKEL.LOG")
                found = json.loads(self.assert_ok(result))
                self.assertEqual([c["name"] for c in found], ["REAL"] * calls)
                self.assertIn(("C:\\SF\\VORNAKEL.LOG: %d call%s; passed over %s"
                               % (calls, "" if calls == 1 else "s",
                                  passed_over)).encode(), result.stderr)

    def test_logs_that_cannot_be_read_give_status_1_and_no_output(self):
        block = a_real_block(self)
        packed = gzip.compress(block * 3)
        self.tree.write("c/SF/GOOD.LOG", block)
        self.tree.write("c/SF/CUT.LOG.1.gz", packed[:-12])
        self.tree.write("c/SF/BAD.LOG.2.gz", packed[:10] + b"\xff" * 40 +
                        packed[50:])
        os.makedirs(self.tree.path("c", "SF", "DISPLAY"))
        cases = [
            ("C:\\SF\\MISSING.LOG", b"C:\\SF\\MISSING.LOG: cannot be read"),
            ("C:\\SF\\CUT.LOG.1.gz", b"ends inside its compressed data"),
            ("C:\\SF\\BAD.LOG.2.gz", b"damaged compressed data"),
            ("Q:\\VORNAKEL.LOG", b"VORNAKEL_DRIVE_Q"),
        ]
        for log, fragment in cases:
            with self.subTest(log):
                result = self.callers("--output", "C:\\SF\\DISPLAY\\L.ANS",
                                      "C:\\SF\\GOOD.LOG", log)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"vornakel-callers: "))
                self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                self.assertIn(fragment, result.stderr)
                # No bulletin, and nothing left beside it but the lock.
                self.assertEqual(os.listdir(self.tree.path("c", "SF",
                                                           "DISPLAY")),
                                 [".L.ANS.lock"])


class Bulletin(CallersTest):
    def test_output_replaces_the_old_bulletin_in_one_step(self):
        self.set_up_nodes()
        callers = four_callers()
        self.record_calls(callers)
        log = harness.host_path(self.tree.path("prog", "VORNAKEL.LOG"))
        expected = self.assert_ok(self.callers("--format", "ansi", log))
        display = self.tree.path("c", "SF", "DISPLAY")
        os.makedirs(display)
        for label, old in [("a new bulletin", None),
                           ("an old one replaced", b"OLD BULLETIN" * 1000)]:
            with self.subTest(label):
                if old is not None:
                    self.tree.write("c/SF/DISPLAY/LASTCALL.ANS", old)
                result = self.callers("--format", "ansi", "--output",
                                      "C:\\SF\\DISPLAY\\LASTCALL.ANS", log)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (0, b"", b""))
                self.assertEqual(self.tree.read("c/SF/DISPLAY/LASTCALL.ANS"),
                                 expected)
                # Nothing beside it but the writers' lock file.
                self.assertEqual(sorted(os.listdir(display)),
                                 [".LASTCALL.ANS.lock", "LASTCALL.ANS"])

    def test_a_bulletin_that_cannot_be_written(self):
        self.set_up_nodes()
        self.record_calls([Caller(b"A", b"B", 1, 2, 3, 1)])
        log = harness.host_path(self.tree.path("prog", "VORNAKEL.LOG"))
        result = self.callers("--output", "C:\\NO\\SUCH\\LASTCALL.ANS", log)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertIn(b"C:\\NO\\SUCH\\LASTCALL.ANS: cannot be created",
                      result.stderr)
        self.assertFalse(os.path.exists(self.tree.path("c", "NO")))


@unittest.skipIf(harness.RUNNER, "a pseudo-terminal of this host")
@harness.needs(harness.pseudo_terminal_missing)
class OnATerminal(CallersTest):
    def test_code_page_letters_on_utf8_and_raw_terminals(self):
        self.set_up_nodes()
        self.record_calls([Caller(b"JOS\x82 \x9b\x1b[5m", b"\xcd", 1, 2, 3, 1)])
        log = self.tree.path("prog", "VORNAKEL.LOG")
        for locale, name, city in [
                # Translated: the letters drawn, no byte acts as a control.
                ("C.UTF-8", "JOS\u00e9 \u00a2\\x1B[5m".encode(),
                 "\u2550".encode()),
                # Untranslated: 0x80 to 0x9F would be C1 controls.
                ("C", b"JOS\\x82 \\x9B\\x1B[5m", b"\xcd")]:
            with self.subTest(locale):
                status, output = self.tree.run_on_terminal(
                    harness.RUNNER + [CALLERS, log], locale)
                self.assertEqual(status, 0)
                self.assertIn(b"  " + name + b" ", output)
                self.assertTrue(output.rstrip(b"\n").endswith(b"  " + city),
                                output)


class Usage(CallersTest):
    def test_help_version_and_wrong_usage(self):
        shown_help = self.callers("--help")
        self.assertEqual((shown_help.returncode, shown_help.stderr), (0, b""))
        self.assertTrue(shown_help.stdout.startswith(
            b"usage: vornakel-callers [OPTION...] LOG...\n"))
        version = self.callers("--version")
        self.assertEqual((version.returncode, version.stdout),
                         (0, b"vornakel-callers 1.0.0\n"))
        self.tree.write("c/V.LOG", b"")
        for args, fragment in [
                ((), b"no LOG given"),
                (("--limit", "0", "C:\\V.LOG"), b"--limit: 0"),
                (("--limit", "100001", "C:\\V.LOG"), b"--limit"),
                (("--node", "65536", "C:\\V.LOG"), b"--node"),
                (("--since", "2026-02-30", "C:\\V.LOG"), b"--since"),
                (("--until", "26-01-01", "C:\\V.LOG"), b"--until"),
                (("--since", "2026-02-02", "--until", "2026-02-01",
                  "C:\\V.LOG"), b"--since is after --until"),
                (("--format", "xml", "C:\\V.LOG"),
                 b"--format: xml; the formats are text, ansi, json, csv and "
                 b"html"),
                (("--limit",), b"--limit needs a value"),
                (("--lmit", "3", "C:\\V.LOG"), b"unknown option --lmit")]:
            with self.subTest(args=args):
                result = self.callers(*args)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertIn(fragment, result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 1)
        # After "--" a name that looks like an option is a log.
        self.tree.write("prog/-x", b"")
        self.assertEqual(self.callers("--", "-x").stdout, b"no calls found\n")

    def test_a_format_in_any_letter_case(self):
        self.set_up_nodes()
        self.record_calls([Caller(b"JANE DOE", b"SPRINGFIELD", 12, 10, 28800,
                                  1)])
        log = harness.host_path(self.tree.path("prog", "VORNAKEL.LOG"))
        for word in ("ANSI", "Json", "CSV", "Text"):
            with self.subTest(word):
                self.assertEqual(
                    self.assert_ok(self.callers("--format", word, log)),
                    self.assert_ok(self.callers("--format=" + word.lower(),
                                                log)))


class ForASpreadsheet(CallersTest):
    def test_a_caller_who_types_a_formula_stays_text(self):
        self.set_up_nodes()
        callers = [Caller(b'=HYPERLINK("HTTP://X")', b"+1", 7, 10, 2400, 1),
                   Caller(b"@SUM(A1)", b"-CITY", 8, 20, 9600, 2)]
        self.record_calls(callers)
        log = harness.host_path(self.tree.path("prog", "VORNAKEL.LOG"))
        out = self.assert_ok(self.callers("--format", "csv", log))
        self.assertEqual(out.split(b"\r\n")[1:3], [
            b"%s,2,8,20,9600,'@SUM(A1),'-CITY"
            % clock_text(callers[1].time, "T").encode(),
            b"%s,1,7,10,2400,\"'=HYPERLINK(\"\"HTTP://X\"\")\",'+1"
            % clock_text(callers[0].time, "T").encode()])


if __name__ == "__main__":
    unittest.main()
