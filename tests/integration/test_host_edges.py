"""The run started the way a hostile host starts it: with standard streams
closed, with a dead pipe on standard output, under a file-size limit. It
still writes exactly the caller's record, never console text into a file of
its own, and says when a write failed."""

import os
import subprocess
import time
import unittest

import harness
from harness import NATIVE_ONLY, TERMINATING, normalise_log
from test_run import (BANNER, HEADER, LOADING, begin_lines, record_fields,
                      success_lines)

# LASTCALL.FD before the run: 200 bytes, so a write past byte 83 shows.
LASTCALL = bytes(range(200))
DONE = b"LASTCALL.FD updated successfully\n"


def shell(tree, redirections, *args, env=None):
    """Runs the program from a shell with `redirections` applied, as a
    batch script would."""
    command = 'exec "$0" "$@" ' + redirections
    return subprocess.run(["sh", "-c", command, tree.program, *args],
                          cwd=tree.prog, env=tree.env(env),
                          stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=30)


@NATIVE_ONLY
class ClosedStandardStreams(harness.TreeTest):
    CASES = [
        # name, redirections, ROOT_DIR1, record written
        ("stdin and stdout closed", "<&- >&-", "C:\\SF", True),
        ("stdout closed", ">&-", "C:\\SF", True),
        ("stdout and stderr closed, unmapped drive", ">&- 2>&-", "D:\\SF",
         False),
    ]

    def test_no_file_becomes_a_standard_stream(self):
        for name, redirections, root_dir, written in self.CASES:
            with self.subTest(name):
                tree = harness.BbsTree()
                self.addCleanup(tree.cleanup)
                tree.standard_setup(lastcall=LASTCALL)
                tree.write("prog/SFBBS.INI", [
                    "[NODE_1]", "ROOT_DIR1=" + root_dir, "",
                    "[VORN_AKEL]", "FD_DIR=C:\\FD", ""])
                before = int(time.time()) - 1
                result = shell(tree, redirections, "/N:1")
                after = int(time.time()) + 1
                data = tree.read("c/FD/LASTCALL.FD")
                log = tree.log()
                self.assertEqual(len(data), 200)
                self.assertEqual(data[84:], LASTCALL[84:])
                if written:
                    self.assertEqual(result.returncode, 0)
                    fields = record_fields(data)
                    self.assertEqual(
                        (fields["name"], fields["city"], fields["user"],
                         fields["level"], fields["speed"], fields["node"]),
                        (b"JANE DOE", b"SPRINGFIELD", 12, 10, 28800, 1))
                    self.assertEqual(fields["name_pad"], bytes(22))
                    self.assertEqual(fields["city_pad"], bytes(29))
                    self.assertTrue(before <= fields["time"] <= after)
                else:
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(data, LASTCALL)
                    self.assertIn(b"! Could not open SFDOORS.DAT\r\n", log)
                # Every line of the log is a DOS line of the program's own.
                self.assertTrue(log.endswith(b"\r\n"))
                for line in log.split(b"\r\n")[:-1]:
                    self.assertNotIn(b"\n", line)
                    self.assertNotIn(b"\x1b", line)
                self.assertTrue(log.startswith(b"VORNAKEL Log File Started"))


@NATIVE_ONLY
class SignalsThatKillAWrite(harness.TreeTest):
    def test_dead_pipe_on_standard_output(self):
        self.tree.standard_setup(lastcall=LASTCALL)
        # Standard output is a pipe whose reader is gone, as after
        # `vornakel | head -c0`: every console write meets a closed pipe.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = subprocess.run(
                [self.tree.program, "/N:1"], cwd=self.tree.prog,
                env=self.tree.env(), stdin=subprocess.DEVNULL,
                stdout=write_end, stderr=subprocess.PIPE, timeout=30)
        finally:
            os.close(write_end)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(normalise_log(self.tree.log()), harness.log_block(
            HEADER, *begin_lines(self.tree.beside_program("SFBBS.INI")),
            *success_lines()))
        data = self.tree.read("c/FD/LASTCALL.FD")
        self.assertEqual(record_fields(data)["name"], b"JANE DOE")
        self.assertEqual(data[84:], LASTCALL[84:])

    def test_file_size_limit_fails_the_record_write(self):
        # An empty LASTCALL.FD under a limit of 40 bytes cannot take the
        # record; the log goes to /dev/null, which the limit does not touch.
        self.tree.standard_setup(lastcall=b"")
        os.symlink("/dev/null", self.tree.path("prog", "VORNAKEL.LOG"))
        result = subprocess.run(
            ["sh", "-c", 'ulimit -f 0 && exec "$0" /N:1', self.tree.program],
            cwd=self.tree.prog, env=self.tree.env(),
            stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, BANNER + LOADING +
                         b"Could not update LASTCALL.FD\n" + TERMINATING)
        self.assertEqual(self.tree.read("c/FD/LASTCALL.FD"), b"")


if __name__ == "__main__":
    unittest.main()
