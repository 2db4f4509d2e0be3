"""The test command's last line: the skipped tests counted per stage, the
reasons seen most, and the record that holds each skipped test, in one
line a person reads."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                       "scripts")
sys.path.insert(0, SCRIPTS)
import report_skips  # noqa: E402


RECORD = "build/skipped-tests.tsv"
DETAILS = "; each test and its reason in " + RECORD


class SkipReport(unittest.TestCase):
    def test_summaries(self):
        cases = [
            ([], "skipped: no test"),
            (["test\tA.b\tno pseudo-terminal here (out of pty devices)\n"],
             "skipped: 1 test (test 1), by reason: 1 no pseudo-terminal here "
             "(out of pty devices)" + DETAILS),
            # The most frequent stage and reason first, then by name; a line
            # that is not three fields (cut short by a killed run) is left
            # out.
            (["test\tA.b\tthe superuser reads any file\n",
              "windows\tM.c\tneeds this host's own programs\n",
              "asan\tA.b\tthe superuser reads any file\n",
              "windows\tM.d\tneeds this host's own programs\n",
              "windows\tM.e\tneeds this host's own programs\n",
              "asan\tcut short"],
             "skipped: 5 tests (windows 3, asan 1, test 1), by reason: 3 "
             "needs this host's own programs; 2 the superuser reads any file"
             + DETAILS),
            # A test that a later one ran after all counts only in the
            # stages where nothing ran it.
            (["test\tA.b\tthe superuser reads any file\n",
              "asan\tA.b\tthe superuser reads any file\n",
              "ran\ttest\tA.b\n",
              "ran\twindows\tM.c\n"],
             "skipped: 1 test (asan 1), by reason: 1 the superuser reads any "
             "file" + DETAILS),
            # Past two reasons the rest are counted; a long reason is cut at
            # a word.
            (["windows\tW.%d\tneeds FIFOs, sockets and symbolic links to "
              "devices of this host\n" % i for i in range(4)] +
             ["windows\tW.a\ta pseudo-terminal of this host\n",
              "windows\tW.b\ta pseudo-terminal of this host\n",
              "test\tT.a\tthe superuser reads any file\n",
              "windows\tW.c\truns logrotate, a tool of this host\n",
              "windows\tW.d\treads /proc of this host\n"],
             "skipped: 9 tests (windows 8, test 1), by reason: 4 needs FIFOs, "
             "sockets and symbolic links...; 2 a pseudo-terminal of this "
             "host; 3 tests for 3 other reasons" + DETAILS),
        ]
        for lines, expected in cases:
            with self.subTest(expected):
                self.assertEqual(report_skips.summary(lines, RECORD), expected)

    def test_a_run_with_many_reasons_stays_one_short_line(self):
        # As a host without a second user and a pseudo-terminal gives it:
        # eighty skips of the Windows stage for twenty reasons, and a few of
        # the native stages.
        lines = ["windows\tW.t%d\tneeds thing %02d of this host, which "
                 "Windows programs lack\n" % (i, i % 20) for i in range(80)]
        for stage in ("test", "asan"):
            lines += ["%s\tT.u%d\troot cannot become the user nobody here "
                      "(Operation not permitted)\n" % (stage, i)
                      for i in range(3)]
            lines.append("%s\tT.p\tno pseudo-terminal here (out of pty "
                         "devices)\n" % stage)
        line = report_skips.summary(lines, RECORD)
        self.assertLess(len(line), 240, line)
        self.assertTrue(line.startswith(
            "skipped: 88 tests (windows 80, asan 4, test 4), by reason: 6 "
            "root cannot become the user nobody here..."), line)
        self.assertTrue(line.endswith(DETAILS), line)
        self.assertIn("...; 4 needs thing 00 of this host, which...; 78 "
                      "tests for 20 other reasons;", line)

    def test_the_runner_records_what_it_skips(self):
        # A module with one skipped test, run by the integration runner:
        # the record gets the stage, the test and the reason.
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "test_sample.py"), "w") as f:
                f.write("import unittest\n"
                        "class Sample(unittest.TestCase):\n"
                        "    def test_skipped(self):\n"
                        "        self.skipTest('no\\tpseudo-terminal here')\n"
                        "    def test_run(self):\n"
                        "        pass\n")
            record = os.path.join(folder, "skipped.tsv")
            runner = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                  "run_tests.py")
            env = dict(os.environ, VORNAKEL_SKIP_LOG=record,
                       VORNAKEL_SKIP_STAGE="test")
            result = subprocess.run(
                [sys.executable, runner, "test_sample"], cwd=folder, env=env,
                capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(record) as f:
                self.assertEqual(f.read(), "test\ttest_sample.Sample."
                                 "test_skipped\tno pseudo-terminal here\n")


if __name__ == "__main__":
    unittest.main()
