"""Where the output of vornakel-callers goes: a standard output that cannot
take the listing (a full disk, a closed pipe, a file-size limit) fails the
program and says so, and an --output that is one of the logs being read (by
any of its names) is refused before anything is made, the log untouched."""

import errno
import glob
import gzip
import os
import shutil
import subprocess

import harness
from test_vornakel_callers import Caller, CallersTest, CALLERS, ZONE


class LogsOnDriveC(CallersTest):
    def setUp(self):
        super().setUp()
        self.set_up_nodes()
        # Enough calls for a listing of more than one 512-byte block.
        self.record_calls([Caller(b"CALLER %d" % i, b"CITY %d" % i, i, 10,
                                  2400, 1 + i % 2) for i in range(12)])
        # The log of a BBS whose vornakel lies in C:\SF, rotated once and
        # once more compressed, as logrotate leaves it.
        log = self.tree.log()
        split = log.index(b"-" * 75, len(log) // 2)
        self.tree.write("c/SF/VORNAKEL.LOG.2.gz", gzip.compress(log[:split]))
        self.tree.write("c/SF/VORNAKEL.LOG.1", b"")
        self.tree.write("c/SF/VORNAKEL.LOG", log[split:])
        os.remove(self.tree.path("prog", "VORNAKEL.LOG"))
        self.sf = self.tree.path("c", "SF")
        self.live = os.path.join(self.sf, "VORNAKEL.LOG")
        self.logs = [harness.host_path(path) for path in
                     sorted(glob.glob(os.path.join(self.sf, "VORNAKEL.LOG*")))]


def run_to_limited_file(command, cwd, env):
    """Standard output is a file under a limit of one 512-byte block, set
    the way a shell sets it; the program ignores SIGXFSZ itself."""
    out = os.path.join(cwd, "listing.out")
    return subprocess.run(
        ["sh", "-c", 'ulimit -f 1 && exec "$@" >"$0"', out] + command,
        cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
        timeout=60)


@harness.native_only("needs /dev/full, a closed pipe and a file-size limit "
                     "as this host's, which reach a Windows program through "
                     "Wine's own layers")
class StandardOutputThatCannotBeWritten(LogsOnDriveC):
    def test_a_listing_that_is_lost_is_a_failure(self):
        env = self.tree.env({"TZ": ZONE})
        # A listing of many pieces: the log's calls 600 times over.
        with open(self.live, "rb") as f:
            self.tree.write("c/SF/LONG.LOG", f.read() * 600)
        long_listing = ("--limit", "100000", "C:\\SF\\LONG.LOG")
        whole = self.callers(*long_listing)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        self.assertGreater(len(whole.stdout), 256 * 1024)
        for how, run, reason in [
                ("full disk", harness.run_to_full_disk, errno.ENOSPC),
                ("closed pipe", harness.run_to_closed_pipe, errno.EPIPE),
                ("file-size limit", run_to_limited_file, errno.EFBIG)]:
            for args in [("--limit", "100", *self.logs),
                         ("--format", "json", *self.logs),
                         ("--format", "ansi", "--summary", *self.logs),
                         long_listing]:
                with self.subTest(output=how, args=args):
                    result = run([CALLERS, *args], self.tree.prog, env)
                    self.assertEqual(
                        (result.returncode, result.stderr.decode()),
                        (1, "vornakel-callers: standard output could not "
                            "be written: %s\n" % os.strerror(reason)))
        # What did fit under the limit is the listing's start.
        with open(os.path.join(self.tree.prog, "listing.out"), "rb") as f:
            self.assertEqual(f.read(), whole.stdout[:512])

    def test_a_log_that_cannot_be_read_keeps_its_own_status(self):
        # The listing is lost and so is a log: one line for each, status 1.
        result = harness.run_to_full_disk(
            [CALLERS, "C:\\SF\\NO.LOG"], self.tree.prog,
            self.tree.env({"TZ": ZONE}))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertIn(b"vornakel-callers: C:\\SF\\NO.LOG: ", result.stderr)


class AnOutputThatIsALog(LogsOnDriveC):
    def assert_refused(self, output, args, log, found=None):
        before = harness.snapshot(self.tree.root)
        result = self.callers("--format", "ansi", "--output", output, *args)
        told = "--output %s is the log %s" % (output, log)
        if found is not None and found != log:
            told += " (%s)" % found
        self.assertEqual(
            (result.returncode, result.stdout, result.stderr.decode()),
            (2, b"", "vornakel-callers: %s, which is read; the listing "
                     "would replace it\n" % told))
        # Nothing made: no lock file, no temporary file, every log as it
        # was.
        self.assertEqual(harness.snapshot(self.tree.root), before)

    def test_the_live_log_by_any_of_its_names(self):
        live = harness.host_path(self.live)
        # A file system that ignores case (Windows) gives the name as asked.
        lower_case = (harness.host_path(self.tree.drive_c) +
                      "\\sf\\vornakel.log" if harness.RUNNER else live)
        os.link(self.live, os.path.join(self.sf, "HARD.LOG"))
        cases = [
            # The bulletin asked for in the place of the log it lists.
            ("C:\\SF\\VORNAKEL.LOG", self.logs, live, None),
            ("C:\\SF\\VORNAKEL.LOG", ["C:\\SF\\VORNAKEL.LOG"],
             "C:\\SF\\VORNAKEL.LOG", live),
            (live, ["c:\\sf\\vornakel.log"], "c:\\sf\\vornakel.log",
             lower_case),
            ("C:\\SF\\HARD.LOG", ["C:\\SF\\VORNAKEL.LOG.1", live], live,
             None),
            # A rotated log among several.
            ("C:\\SF\\vornakel.log.2.GZ", self.logs, self.logs[2], None),
        ]
        if not harness.RUNNER:
            os.symlink(self.live, os.path.join(self.sf, "SOFT.LOG"))
            cases.append(("C:\\SF\\SOFT.LOG", ["C:\\SF\\VORNAKEL.LOG"],
                          "C:\\SF\\VORNAKEL.LOG", live))
        for output, logs, log, found in cases:
            with self.subTest(output=output, logs=logs):
                self.assert_refused(output, logs, log, found)

    def test_a_rotated_copy_that_the_program_finds(self):
        # --rotated: the log's rotated copies are read too, so none of them
        # can take the listing either; a copy is named by its host path.
        for output, copy in [("C:\\SF\\VORNAKEL.LOG.1", ".1"),
                             ("C:\\SF\\vornakel.log.2.gz", ".2.gz")]:
            with self.subTest(output=output):
                self.assert_refused(
                    output, ["--rotated", "C:\\SF\\VORNAKEL.LOG"],
                    harness.host_path(self.live + copy))

    def test_a_copy_of_a_log_is_another_file(self):
        shutil.copy2(self.live, os.path.join(self.sf, "COPY.LOG"))
        result = self.callers("--format", "ansi", "--output",
                              "C:\\SF\\COPY.LOG", *self.logs)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        listed = self.callers("--format", "ansi", *self.logs)
        self.assertEqual(self.tree.read("c/SF/COPY.LOG"), listed.stdout)
