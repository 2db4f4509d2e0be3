"""The logrotate configuration in example/: logrotate renames VORNAKEL.LOG,
puts no empty file in its place, and the next run of vornakel starts a new
log with its header line while the rotated files keep the old blocks."""

import gzip
import os
import shutil
import subprocess
import unittest

import harness
from harness import log_block, normalise_log
from test_run import HEADER, begin_lines, success_lines

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                       "example", "vornakel.logrotate")
EXAMPLE_LOG = "/srv/bbs/c/SF/VORNAKEL.LOG"
LOGROTATE = shutil.which(
    "logrotate", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")


@harness.native_only("runs logrotate, a tool of this host")
@unittest.skipUnless(LOGROTATE, "logrotate is not installed")
class LogRotation(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.tree.standard_setup()
        with open(EXAMPLE, encoding="utf-8") as f:
            example = f.read()
        self.assertEqual(example.count(EXAMPLE_LOG), 1)
        # Debian's /etc/logrotate.conf sets "create" for every log; the
        # example must hold against it.
        config = "create\n" + example.replace(
            EXAMPLE_LOG, os.path.join(self.tree.prog, "VORNAKEL.LOG"))
        self.config = self.tree.write("logrotate.conf", config.encode())
        os.chmod(self.config, 0o644)

    def rotate(self):
        result = subprocess.run(
            [LOGROTATE, "-f", "-s", self.tree.path("logrotate.state"),
             self.config], stdin=subprocess.DEVNULL, capture_output=True,
            timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")

    def run_vornakel(self):
        result = self.tree.run("/N:1")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def files(self):
        return sorted(name for name in os.listdir(self.tree.prog)
                      if name.startswith("VORNAKEL.LOG"))

    def test_rotation_renames_and_the_next_run_starts_a_new_log(self):
        ini = self.tree.beside_program("SFBBS.INI")
        block = [*begin_lines(ini), *success_lines()]
        self.run_vornakel()
        self.run_vornakel()
        first = self.tree.log()
        self.assertEqual(normalise_log(first), log_block(HEADER, *block, *block))

        self.rotate()
        # Renamed whole, and no empty log left behind for the next run.
        self.assertEqual(self.files(), ["VORNAKEL.LOG.1"])
        self.assertEqual(self.tree.read("prog/VORNAKEL.LOG.1"), first)

        self.run_vornakel()
        second = self.tree.log()
        self.assertEqual(normalise_log(second), log_block(HEADER, *block))

        # One rotation later the older log is compressed, the newer one not
        # yet, in case a run was still writing to it.
        self.rotate()
        self.assertEqual(self.files(), ["VORNAKEL.LOG.1", "VORNAKEL.LOG.2.gz"])
        self.assertEqual(self.tree.read("prog/VORNAKEL.LOG.1"), second)
        self.assertEqual(gzip.decompress(
            self.tree.read("prog/VORNAKEL.LOG.2.gz")), first)

    def test_no_log_yet_is_no_error(self):
        self.rotate()
        self.assertEqual(self.files(), [])
        self.run_vornakel()
        self.assertTrue(self.tree.log().startswith(
            b"VORNAKEL Log File Started on "))


if __name__ == "__main__":
    unittest.main()
