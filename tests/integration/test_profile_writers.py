"""Several `vornakel-ini set` runs on one SFBBS.INI at the same moment, as
the batch scripts of several nodes start them: every entry lands, and the
lines that no one sets stay byte for byte."""

import os
import shlex
import signal
import subprocess
import unittest

import harness
from harness import dos

INI = "C:\\SF\\SFBBS.INI"
WORKERS = 8
KEYS = 10
ROUNDS = 3

# A line much longer than the writer keeps of a line in memory, so that
# every rewrite reads most of it again from the profile.
LONG_LINE = "BBS_TAG=" + "".join(chr(ord("a") + i % 26)
                                 for i in range(200 * 1024))

# The keys are set in [NODES]; the lines after it are copied by every
# rewrite.
BEFORE = ["[BBS_INFO]", "BBS_NAME=Test BBS", "", "[NODES]", "FIRST=1"]
AFTER = ["", "[VORN_AKEL]", "FD_DIR=C:\\FD"]
# what, the lines before the entries and after them (None: no profile yet;
# the first writer creates it, the others wait and then rewrite it).
PROFILES = [
    ("no profile yet", None, None),
    ("short lines", BEFORE, AFTER),
    ("a line of 200 KB after the section", BEFORE, ["", "[TAG]", LONG_LINE]
     + AFTER),
    ("a line of 200 KB before the section", ["[TAG]", LONG_LINE, ""] + BEFORE,
     AFTER),
]


def key(worker, n):
    return "NODE_%d_KEY_%d" % (worker, n)


class ConcurrentSets(harness.TreeTest):
    program = "vornakel-ini"

    def start_worker(self, worker):
        """A shell loop that sets the worker's keys one after another, in a
        process group of its own so that it can be stopped with all it
        started."""
        program = " ".join(shlex.quote(word) for word in
                           harness.RUNNER + [self.tree.program])
        script = "for n in %s; do %s set %s NODES NODE_%d_KEY_$n v$n || " \
                 "exit 1; done" % (" ".join(str(n) for n in range(KEYS)),
                                   program, shlex.quote(INI), worker)
        return subprocess.Popen(["/bin/sh", "-c", script], cwd=self.tree.prog,
                                env=self.tree.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE,
                                start_new_session=True)

    def run_workers(self):
        """Runs all the workers at once and gives each one's status, output
        and errors. However this ends, none of them (nor a program one
        started) is still running afterwards, so no round sees the writes
        of another."""
        workers = []
        try:
            workers = [self.start_worker(w) for w in range(WORKERS)]
            return [process.communicate(timeout=300) + (process.returncode,)
                    for process in workers]
        finally:
            for process in workers:
                if process.poll() is None:
                    try:
                        os.killpg(process.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    process.communicate()

    def test_every_entry_lands(self):
        os.makedirs(self.tree.path("c/SF"))
        for what, before, after in PROFILES:
            head = dos(*before) if before else dos("", "[NODES]")
            tail = dos(*after) if after else b""
            for round_ in range(ROUNDS):
                with self.subTest(what, round=round_):
                    for name in os.listdir(self.tree.path("c/SF")):
                        os.remove(self.tree.path("c/SF", name))
                    if before:
                        self.tree.write("c/SF/SFBBS.INI", head + tail)
                    for w, (out, err, status) in enumerate(
                            self.run_workers()):
                        self.assertEqual((status, out, err), (0, b"", b""),
                                         "worker %d" % w)

                    content = self.tree.read("c/SF/SFBBS.INI")
                    # Bytes compared by hand: a message of 200 KB helps no
                    # one.
                    self.assertTrue(content.startswith(head),
                                    "the lines before the entries changed")
                    self.assertTrue(content.endswith(tail),
                                    "the lines after the entries changed")
                    entries = content[len(head):len(content) - len(tail)]
                    lines = entries.decode().split("\r\n")
                    self.assertEqual(lines.pop(), "")
                    expected = ["%s=v%d" % (key(w, n), n)
                                for w in range(WORKERS) for n in range(KEYS)]
                    self.assertEqual(sorted(lines), sorted(expected))
                    # Each worker's keys went in one after another, each
                    # before the empty line that ends the section.
                    for w in range(WORKERS):
                        mine = [line for line in lines
                                if line.startswith("NODE_%d_" % w)]
                        self.assertEqual(mine, ["%s=v%d" % (key(w, n), n)
                                                for n in range(KEYS)])
                    self.assertEqual(
                        sorted(os.listdir(self.tree.path("c/SF"))),
                        [".SFBBS.INI.lock", "SFBBS.INI"])


if __name__ == "__main__":
    unittest.main()
