"""How vornakel-callers reads its logs: --rotated finds the rotated copies
of a log itself, older logs are read only when the newer ones leave room
for their calls, and a long listing streams out as it is made, byte for byte
what --output writes."""

import csv
import gzip
import io
import os

import harness
from test_vornakel_callers import Caller, CallersTest


def block(name, seconds, node=1):
    """A run that recorded a call, as vornakel writes it, at `seconds` of
    the local clock after 2026-03-01 00:00:00."""
    day, second = divmod(seconds, 86400)
    date = "03/%02d/26" % (1 + day)
    t = "%02d:%02d:%02d" % (second // 3600, second // 60 % 60, second % 60)
    return harness.dos(
        "-" * 75, t + " * Begin VORNAKEL v1.00 on " + date,
        t + " - Using VORNAKEL custom configuration",
        t + " + LASTCALL.FD updated successfully",
        t + " >      User Name: " + name, t + " >           From: SPRINGFIELD",
        t + " >         User #:    12", t + " >          Level:    10",
        t + " >          Speed: 28800", t + " >           Node: %5d" % node,
        t + " * End VORNAKEL v1.00 on " + date)


def calls(prefix, first, count, step=37):
    return b"".join(block("%s %d" % (prefix, i), first + i * step, 1 + i % 2)
                    for i in range(count))


def names_in_csv(output):
    rows = list(csv.reader(io.StringIO(output.decode("latin-1"), newline="")))
    return [row[5] for row in rows[1:]]


class RotatedCopies(CallersTest):
    def setUp(self):
        super().setUp()
        # Calls that runs of vornakel recorded, the log turned over twice as
        # logrotate does it: renamed, and at the next turn compressed.
        self.set_up_nodes()
        callers = [Caller(b"CALLER %d" % i, b"CITY", i, 10, 2400, 1 + i % 2)
                   for i in range(6)]
        self.record_calls(callers)
        log = self.tree.log()
        starts = [i for i in range(len(log)) if log.startswith(b"-" * 75, i)]
        self.tree.write("c/SF/VORNAKEL.LOG.2.gz",
                        gzip.compress(log[:starts[2]]))
        self.tree.write("c/SF/vornakel.log.1", log[starts[2]:starts[4]])
        self.tree.write("c/SF/VORNAKEL.LOG", log[starts[4]:])
        self.newest_first = ["CALLER %d" % i for i in reversed(range(6))]

    def test_each_log_stands_for_its_copies_in_any_letter_case(self):
        result = self.callers("--rotated", "--format", "csv", "--verbose",
                              "C:\\SF\\VORNAKEL.LOG")
        self.assertEqual(names_in_csv(self.assert_ok(result)),
                         self.newest_first)
        # Each found, each read once, under the folder the log was given in.
        for name in ("VORNAKEL.LOG", "vornakel.log.1", "VORNAKEL.LOG.2.gz"):
            self.assertEqual(result.stderr.count(
                b"vornakel-callers: C:\\SF\\" + name.encode() + b": 2 calls;"),
                1, result.stderr)
        # Named as well, a copy is still read once.
        named = self.callers("--rotated", "--format", "csv",
                             "C:\\SF\\VORNAKEL.LOG.1", "C:\\SF\\VORNAKEL.LOG")
        self.assertEqual(names_in_csv(self.assert_ok(named)),
                         self.newest_first)
        # Without --rotated, the log alone.
        alone = self.callers("--format", "csv", "C:\\SF\\VORNAKEL.LOG")
        self.assertEqual(names_in_csv(self.assert_ok(alone)),
                         self.newest_first[:2])

    def test_the_output_is_none_of_the_copies_found(self):
        result = self.callers("--rotated", "--output", "C:\\SF\\VORNAKEL.LOG.1",
                              "C:\\SF\\VORNAKEL.LOG")
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertIn(b"is the log", result.stderr)
        self.assertEqual(self.tree.read("c/SF/vornakel.log.1")[:75], b"-" * 75)

    def test_a_missing_log_given_is_still_an_error(self):
        os.remove(self.tree.path("c", "SF", "VORNAKEL.LOG"))
        result = self.callers("--rotated", "C:\\SF\\VORNAKEL.LOG")
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertIn(b"C:\\SF\\VORNAKEL.LOG: cannot be read", result.stderr)

    def test_help_tells_of_it(self):
        self.assertIn(b"  --rotated ", self.assert_ok(self.callers("--help")))


class OlderLogsAsNeeded(CallersTest):
    def setUp(self):
        super().setUp()
        # Two hours of calls: the newest five and the hour before them, in
        # which the clock might have been put back, are all in the log.
        self.tree.write("c/SF/VORNAKEL.LOG", calls("NEW", 86400, 200))
        # A copy that could not be read at all.
        self.tree.write("c/SF/VORNAKEL.LOG.1.gz", b"\x1f\x8b" + b"Z" * 100)

    def test_an_older_log_that_is_not_needed_is_not_read(self):
        result = self.callers("--rotated", "--format", "csv", "--limit", "5",
                              "C:\\SF\\VORNAKEL.LOG")
        self.assertEqual(names_in_csv(self.assert_ok(result)),
                         ["NEW %d" % i for i in range(199, 194, -1)])
        self.assertEqual(result.stderr, b"")
        # Needed for more calls, or for a summary of them all, it fails.
        for args in (["--limit", "150"], ["--summary", "--limit", "5"],
                     ["--verbose", "--limit", "5"]):
            with self.subTest(args=args):
                failed = self.callers("--rotated", *args,
                                      "C:\\SF\\VORNAKEL.LOG")
                self.assertEqual((failed.returncode, failed.stdout), (1, b""))
                self.assertIn(b"VORNAKEL.LOG.1.gz: ", failed.stderr)
                self.assertIn(b"damaged compressed data", failed.stderr)


class Streaming(CallersTest):
    def test_a_long_listing_is_the_same_on_a_pipe_and_in_a_file(self):
        # About 600 KiB of JSON: many blocks of the standard output.
        self.tree.write("c/SF/VORNAKEL.LOG", calls("CALLER", 0, 3000, 20))
        for format in ("json", "text", "ansi", "csv"):
            with self.subTest(format):
                args = ("--format", format, "--limit", "3000", "--summary")
                piped = self.assert_ok(self.callers(*args,
                                                    "C:\\SF\\VORNAKEL.LOG"))
                self.assertEqual(self.callers(
                    *args, "--output", "C:\\SF\\LIST.OUT",
                    "C:\\SF\\VORNAKEL.LOG").returncode, 0)
                self.assertEqual(piped, self.tree.read("c/SF/LIST.OUT"))
                self.assertIn(b"CALLER 2999", piped)
                self.assertIn(b"CALLER 0", piped)


if __name__ == "__main__":
    import unittest
    unittest.main()
