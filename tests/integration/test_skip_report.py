"""The test command's last line: the skipped tests counted by reason, each
reason with the stages it was seen in."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                       "scripts")
sys.path.insert(0, SCRIPTS)
import report_skips  # noqa: E402


class SkipReport(unittest.TestCase):
    def test_summaries(self):
        cases = [
            ([], "skipped: no test"),
            (["test\tA.b\tno pseudo-terminal here (out of pty devices)\n"],
             "skipped: 1 test, by reason: 1 no pseudo-terminal here "
             "(out of pty devices) (test 1)"),
            # The most frequent reason first, stages in name order; a line
            # that is not three fields (cut short by a killed run) is left
            # out.
            (["test\tA.b\tthe superuser reads any file\n",
              "windows\tM.c\tneeds this host's own programs\n",
              "asan\tA.b\tthe superuser reads any file\n",
              "windows\tM.d\tneeds this host's own programs\n",
              "windows\tM.e\tneeds this host's own programs\n",
              "asan\tcut short"],
             "skipped: 5 tests, by reason: 3 needs this host's own programs "
             "(windows 3); 2 the superuser reads any file (asan 1, test 1)"),
            # A test that a later one ran after all counts only in the
            # stages where nothing ran it.
            (["test\tA.b\tthe superuser reads any file\n",
              "asan\tA.b\tthe superuser reads any file\n",
              "ran\ttest\tA.b\n",
              "ran\twindows\tM.c\n"],
             "skipped: 1 test, by reason: 1 the superuser reads any file "
             "(asan 1)"),
        ]
        for lines, expected in cases:
            with self.subTest(expected):
                self.assertEqual(report_skips.summary(lines), expected)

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
