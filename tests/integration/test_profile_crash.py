"""A profile rewrite killed at random moments: vornakel-ini set is stopped
with SIGKILL over and over while it rewrites a large SFBBS.INI, and each
time the profile must hold the old or the new content in full. Under Wine
the killed process is the Windows program itself (the runner's commands
each replace themselves with the next), and SIGKILL is what Wine's
TerminateProcess sends, so there it is Windows' own way of ending a
program. Natively the new content has no name until just before the
rename, so next to no kill leaves a temporary file behind."""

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


def start_set(tree, fd_dir):
    """Starts vornakel-ini setting FD_DIR in the profile of `tree`, so that
    a signal reaches the writer; its standard error is kept."""
    return subprocess.Popen(
        harness.RUNNER + [tree.program, "set", INI, "VORN_AKEL", "FD_DIR",
                          fd_dir],
        cwd=tree.prog, env=tree.env(), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def unnamed_files_missing(folder):
    """Why the file system of `folder` makes no file without a name
    (O_TMPFILE), as the programs make their new content there; None when it
    makes them (and so a killed writer leaves nothing behind)."""
    if harness.RUNNER:
        return "a Windows program gives every file a name"
    try:
        fd = os.open(folder, os.O_TMPFILE | os.O_WRONLY, 0o600)
    except (AttributeError, OSError) as error:
        return "no O_TMPFILE in %s (%s)" % (folder, error)
    os.close(fd)
    return None


def writing_new_content(tree, process):
    """True while the writer `process` holds its new profile open: a file
    without a name in the profile's folder (or, where there are none, a
    temporary file beside the profile)."""
    temporary = glob.glob(tree.path("c/SF/.SFBBS.INI.*.tmp"))
    if harness.RUNNER or temporary:
        return bool(temporary)
    folder = tree.path("c", "SF")
    fds = "/proc/%d/fd" % process.pid
    try:
        names = os.listdir(fds)
    except OSError:
        return False
    for name in names:
        try:
            target = os.readlink(os.path.join(fds, name))
        except OSError:
            continue
        if target.startswith(folder + "/#") and target.endswith("(deleted)"):
            return True
    return False


class KilledRewrite(harness.TreeTest):
    program = "vornakel-ini"

    def full_run_seconds(self, versions):
        """How long one whole rewrite takes here, the longest of three."""
        longest = 0.0
        for fd_dir in ("C:\\FD_B", "C:\\FD_A", "C:\\FD_B"):
            began = time.monotonic()
            process = start_set(self.tree, fd_dir)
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
        # Windows files keep attributes, not these bits.
        has_modes = not harness.RUNNER

        seed = random.randrange(1 << 32)
        rng = random.Random(seed)
        current = "C:\\FD_B"
        kept_old = took_new = strays = inside = 0
        for run in range(RUNS):
            wanted = "C:\\FD_A" if current == "C:\\FD_B" else "C:\\FD_B"
            process = start_set(self.tree, wanted)
            time.sleep(rng.uniform(0, window * 1.1))
            # New content being written now: the kill falls inside a
            # rewrite.
            if writing_new_content(self.tree, process):
                inside += 1
            process.send_signal(signal.SIGKILL)
            process.communicate(timeout=60)

            content = self.read_profile()
            what = "run %d (seed %d)" % (run, seed)
            # assertTrue, not assertIn: a megabyte in a message helps no one.
            self.assertTrue(content in (versions[current], versions[wanted]),
                            "%s: the profile is neither old nor new but %d "
                            "bytes" % (what, len(content)))
            if has_modes:
                self.assertEqual(stat.S_IMODE(os.stat(self.path).st_mode),
                                 0o640, what)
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
        self.assertGreater(inside, 0, "no kill fell inside a rewrite "
                           "(seed %d)" % seed)
        # Where the new content has no name until just before the rename,
        # only a kill in that instant leaves it behind: next to never.
        # Elsewhere a killed writer natively leaves its temporary file;
        # Windows removes it with the program, unless the kill fell between
        # the close and the rename.
        if not unnamed_files_missing(self.tree.path("c", "SF")):
            self.assertLessEqual(strays, 2, "seed %d" % seed)
        elif not harness.RUNNER:
            self.assertGreater(strays, 0, "seed %d" % seed)


def large_profile(fd_dir, lines):
    """A profile of `lines` entries of 80 bytes (so 12,500 to the
    megabyte), with the key being set in its last section."""
    line = "value of a line, made long enough to fill the profile fast"
    body = ["[BBS_INFO]", "BBS_NAME=Stop Test BBS"]
    body += ["KEY_%06d=%s" % (i, line) for i in range(lines)]
    body += ["", "[VORN_AKEL]", "FD_DIR=" + fd_dir, ""]
    return dos(*body)


@unittest.skipIf(harness.RUNNER, "SIGTERM, SIGINT and SIGHUP are this "
                 "host's signals; Windows programs have none of them")
class StoppedRewrite(harness.TreeTest):
    """SIGTERM, SIGINT and SIGHUP, as a shell, a terminal or a service
    manager sends them, at moments while `set` rewrites a large profile: the
    profile holds the old or the new content, and no temporary file is
    left."""

    program = "vornakel-ini"
    TERMS = 20

    def wait_for_temporary(self, process):
        """Returns once the writer writes its new content (or it ended)."""
        deadline = time.monotonic() + 30
        while (not writing_new_content(self.tree, process) and
               process.poll() is None):
            self.assertLess(time.monotonic(), deadline, "no new content")
            time.sleep(0.0005)

    def timed_set(self, fd_dir):
        began = time.monotonic()
        process = start_set(self.tree, fd_dir)
        _, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 0, err)
        return time.monotonic() - began

    def test_stopped_writer_leaves_old_or_new_content_and_no_temporary(self):
        # The profile is made as large as takes this build about 0.6 s to
        # rewrite (from 4 MB, for a build with the sanitizers, up to 48 MB
        # for an optimised one), so every moment of a rewrite can be hit
        # and the test still ends soon.
        path = self.tree.write("c/SF/SFBBS.INI",
                               large_profile("C:\\FD_A", 50000))
        per_line = self.timed_set("C:\\FD_B") / 50000
        lines = int(min(max(0.6 / per_line, 50000), 600000))
        versions = {d: large_profile(d, lines)
                    for d in ("C:\\FD_A", "C:\\FD_B")}
        self.tree.write("c/SF/SFBBS.INI", versions["C:\\FD_A"])
        os.chmod(path, 0o640)
        window = self.timed_set("C:\\FD_B")
        current = "C:\\FD_B"

        seed = random.randrange(1 << 32)
        rng = random.Random(seed)
        # SIGTERM at random moments from the start of the rewrite to a
        # little past its end; SIGINT and SIGHUP once each, right into it.
        plan = [(signal.SIGTERM, rng.uniform(0, window))
                for _ in range(self.TERMS)]
        plan += [(signal.SIGINT, 0), (signal.SIGHUP, 0)]
        stopped_halfway = {}
        for run, (signal_number, delay) in enumerate(plan):
            what = "run %d, %s after %.3f s (seed %d)" % (
                run, signal.Signals(signal_number).name, delay, seed)
            wanted = "C:\\FD_A" if current == "C:\\FD_B" else "C:\\FD_B"
            process = start_set(self.tree, wanted)
            self.wait_for_temporary(process)
            time.sleep(delay)
            process.send_signal(signal_number)
            _, err = process.communicate(timeout=60)

            with open(path, "rb") as f:
                content = f.read()
            self.assertTrue(content in (versions[current], versions[wanted]),
                            "%s: the profile is neither old nor new but %d "
                            "bytes" % (what, len(content)))
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640, what)
            self.assertEqual(sorted(os.listdir(self.tree.path("c/SF"))),
                             [".SFBBS.INI.lock", "SFBBS.INI"], what)
            if content == versions[wanted]:
                current = wanted
            else:
                # Stopped before the rename: by the signal, with its own
                # status for the shell to see.
                self.assertEqual(process.returncode, -signal_number,
                                 "%s: %r" % (what, err))
                stopped_halfway[signal_number] = (
                    stopped_halfway.get(signal_number, 0) + 1)

        self.assertEqual(stopped_halfway.get(signal.SIGINT), 1)
        self.assertEqual(stopped_halfway.get(signal.SIGHUP), 1)
        self.assertGreater(stopped_halfway.get(signal.SIGTERM, 0), 0,
                           "no SIGTERM fell inside a rewrite (seed %d)" % seed)


if __name__ == "__main__":
    unittest.main()
