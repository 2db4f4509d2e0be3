"""Readers of SFBBS.INI while `vornakel-ini set` rewrites it again and
again: each read finds the profile under its name, whole, and holding the
value of the last set that ended before the read began or of one that began
before the read ended. On Windows this holds only when every reader lets the
profile be replaced while it has it open, and the writer waits out a
replace that another program still holds up."""

import os
import subprocess
import threading
import time
import unittest

import harness
from harness import dos

INI = "C:\\SF\\SFBBS.INI"
READERS = 2
# Each program start under Wine takes a tenth of a second or so; the
# number of sets there is what keeps the Windows stage short.
SETS = 300 if harness.RUNNER else 1000

# The entry that is set comes last, after lines that a reader must get
# through first, so a profile that is cut short or half old has no answer.
BODY = ["[BBS_INFO]", "BBS_NAME=Readers Test BBS"] + [
    "LINE_%03d=the same line in every version of the profile" % i
    for i in range(200)] + ["", "[VORN_AKEL]"]


def version(n):
    """The profile after set number `n` (0: before the first)."""
    return dos(*BODY, "FD_DIR=C:\\FD%d" % n)


class ReadersDuringSets(harness.TreeTest):
    program = "vornakel-ini"

    def command(self, *args):
        return harness.RUNNER + [self.tree.program] + list(args)

    def test_every_read_sees_a_whole_version(self):
        path = self.tree.write("c/SF/SFBBS.INI", version(0))
        env = self.tree.env()
        # done[0]: the sets that have ended; begun[0]: those begun.
        done, begun = [0], [0]
        stop = threading.Event()
        reads = [[] for _ in range(READERS)]
        problems = []

        def read_loop(found):
            while not stop.is_set():
                low = done[0]
                result = subprocess.run(
                    self.command("get", INI, "VORN_AKEL", "FD_DIR"),
                    cwd=self.tree.prog, env=env, stdin=subprocess.DEVNULL,
                    capture_output=True, timeout=60)
                high = begun[0]
                found.append((low, result.returncode, result.stdout,
                              result.stderr, high))
                # The file as this host sees it, between the same bounds.
                low = done[0]
                with open(path, "rb") as f:
                    content = f.read()
                high = begun[0]
                if content not in [version(n) for n in range(low, high + 1)]:
                    problems.append("between sets %d and %d the profile held "
                                    "%d bytes of no version"
                                    % (low, high, len(content)))

        threads = [threading.Thread(target=read_loop, args=(found,))
                   for found in reads]
        for thread in threads:
            thread.start()
        try:
            for n in range(1, SETS + 1):
                begun[0] = n
                result = subprocess.run(
                    self.command("set", INI, "VORN_AKEL", "FD_DIR",
                                 "C:\\FD%d" % n),
                    cwd=self.tree.prog, env=env, stdin=subprocess.DEVNULL,
                    capture_output=True, timeout=60)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (0, b"", b""), "set %d" % n)
                done[0] = n
        finally:
            stop.set()
            for thread in threads:
                thread.join(timeout=120)

        self.assertEqual(problems, [])
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), version(SETS))
        for reader, found in enumerate(reads):
            # Both readers were at it through the sets, not only after them.
            self.assertGreater(len([r for r in found if r[0] < SETS]), 10,
                               "reader %d" % reader)
            for low, status, out, err, high in found:
                what = "reader %d between sets %d and %d" % (reader, low, high)
                self.assertEqual((status, err), (0, b""), what)
                self.assertTrue(out.startswith(b"C:\\FD"), (what, out))
                seen = int(out[len(b"C:\\FD"):].strip())
                self.assertTrue(low <= seen <= high, (what, out))
        self.assertEqual(sorted(os.listdir(self.tree.path("c/SF"))),
                         [".SFBBS.INI.lock", "SFBBS.INI"])


if __name__ == "__main__":
    unittest.main()
