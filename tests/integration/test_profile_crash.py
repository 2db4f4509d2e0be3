"""A profile rewrite killed at random moments: vornakel-ini set is stopped
with SIGKILL over and over while it rewrites a large SFBBS.INI, and each
time the profile must hold the old or the new content in full."""

import glob
import os
import random
import signal
import stat
import subprocess
import time
import unittest

import harness
from harness import dos

RUNS = 200
INI = "C:\\SF\\SFBBS.INI"


def profile(fd_dir):
    """About a megabyte of profile, with the key being set in its last
    section, so every rewrite copies nearly all of it first."""
    lines = ["[BBS_INFO]", "BBS_NAME=Crash Test BBS"]
    lines += ["KEY_%05d=value of line %05d, long enough to make it a big one"
              % (i, i) for i in range(14000)]
    lines += ["", "[VORN_AKEL]", "FD_DIR=" + fd_dir, ""]
    return dos(*lines)


# SIGKILL must reach the writer itself, not a runner in front of it.
@unittest.skipIf(harness.RUNNER, "needs this host's own programs")
class KilledRewrite(harness.TreeTest):
    program = "vornakel-ini"

    def start_set(self, fd_dir):
        return subprocess.Popen(
            harness.RUNNER + [self.tree.program, "set", INI, "VORN_AKEL",
                              "FD_DIR", fd_dir],
            cwd=self.tree.prog, env=self.tree.env(),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE)

    def full_run_seconds(self, versions):
        """How long one whole rewrite takes here, the longest of three."""
        longest = 0.0
        for fd_dir in ("C:\\FD_B", "C:\\FD_A", "C:\\FD_B"):
            began = time.monotonic()
            process = self.start_set(fd_dir)
            _, err = process.communicate(timeout=60)
            longest = max(longest, time.monotonic() - began)
            self.assertEqual(process.returncode, 0, err)
            self.assertEqual(self.read_profile(), versions[fd_dir])
        return longest

    def read_profile(self):
        with open(self.path, "rb") as f:
            return f.read()

    def test_killed_writer_leaves_old_or_new_content(self):
        versions = {d: profile(d) for d in ("C:\\FD_A", "C:\\FD_B")}
        self.path = self.tree.write("c/SF/SFBBS.INI", versions["C:\\FD_A"])
        os.chmod(self.path, 0o640)
        window = self.full_run_seconds(versions)

        seed = random.randrange(1 << 32)
        rng = random.Random(seed)
        current = "C:\\FD_B"
        kept_old = took_new = strays = 0
        for run in range(RUNS):
            wanted = "C:\\FD_A" if current == "C:\\FD_B" else "C:\\FD_B"
            process = self.start_set(wanted)
            time.sleep(rng.uniform(0, window * 1.1))
            process.send_signal(signal.SIGKILL)
            process.communicate(timeout=60)

            content = self.read_profile()
            what = "run %d (seed %d)" % (run, seed)
            # assertTrue, not assertIn: a megabyte in a message helps no one.
            self.assertTrue(content in (versions[current], versions[wanted]),
                            "%s: the profile is neither old nor new but %d "
                            "bytes" % (what, len(content)))
            self.assertEqual(stat.S_IMODE(os.stat(self.path).st_mode), 0o640,
                             what)
            if content == versions[wanted]:
                took_new += 1
                current = wanted
            else:
                kept_old += 1
            # A killed writer may leave its temporary file; nothing else
            # but the writers' lock file, which stays.
            others = [name for name in os.listdir(self.tree.path("c/SF"))
                      if name not in ("SFBBS.INI", ".SFBBS.INI.lock")]
            temporaries = glob.glob(self.tree.path("c/SF/.SFBBS.INI.*.tmp"))
            self.assertEqual(len(others), len(temporaries), what)
            strays += len(temporaries)
            for name in temporaries:
                os.remove(name)

        # The kills fell before, during and after rewrites alike.
        self.assertGreater(kept_old, 0, "seed %d" % seed)
        self.assertGreater(took_new, 0, "seed %d" % seed)
        self.assertGreater(strays, 0, "no kill fell inside a rewrite "
                           "(seed %d)" % seed)


if __name__ == "__main__":
    unittest.main()
