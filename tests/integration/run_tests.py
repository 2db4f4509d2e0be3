#!/usr/bin/env python3
"""Runs integration tests as `python3 -m unittest` does, with the same
arguments, and adds every skipped test to the file that VORNAKEL_SKIP_LOG
names (when it is set), one line each: the stage (VORNAKEL_SKIP_STAGE), the
test and the reason, separated by tabs. The test command reads that file to
say at its end what did not run and why."""

import os
import sys
import unittest


class SkipRecordingResult(unittest.TextTestResult):
    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        record = os.environ.get("VORNAKEL_SKIP_LOG")
        if not record:
            return
        stage = os.environ.get("VORNAKEL_SKIP_STAGE", "-")
        line = "\t".join(" ".join(field.split())
                         for field in (stage, test.id(), reason)) + "\n"
        # One short write in append mode: tests running at once never mix
        # their lines.
        with open(record, "a", encoding="utf-8") as f:
            f.write(line)


class SkipRecordingRunner(unittest.TextTestRunner):
    resultclass = SkipRecordingResult


if __name__ == "__main__":
    # Test modules are found in the current folder, as `-m unittest` does.
    sys.path.insert(0, os.getcwd())
    unittest.main(module=None, argv=[sys.argv[0]] + sys.argv[1:],
                  testRunner=SkipRecordingRunner)
