"""A lease given up is waited out. A program that holds a Linux lease on a
file (a file server does this) makes an open that conflicts with it fail at
once while the system asks the holder to give it up. The programs try such
an open again for a fraction of a second in all, so a holder that gives its
lease up when asked never stops them, and one that keeps it is told as
such, well within a second."""

import contextlib
import os
import subprocess
import sys
import time
import unittest

import harness

HOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      "lease_holder.py")

HELD = (b"another program holds a lease on the file and did not give it up "
        b"within 0.2 s: a file server or another program that watches the "
        b"file keeps its lease: let it give the lease up when asked, or run "
        b"vornakel once it has let go of the file")


@harness.native_only("leases (F_SETLEASE) are Linux's")
class Leases(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.tree.standard_setup()
        # The log exists, so the run opens it as it is.
        self.assertEqual(self.tree.run("/N:1").returncode, 0)
        self.tree.write("c/FD/LASTCALL.FD", b"")

    @contextlib.contextmanager
    def lease(self, kind, path, keep=False):
        """Holds a `kind` ("read" or "write") lease on `path` while the block
        runs; yields a function that tells whether it was given up."""
        holder = subprocess.Popen(
            [sys.executable, HOLDER, kind, path] + (["--keep"] if keep else []),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        said = []
        try:
            first = holder.stdout.readline().decode().strip()
            if first != "held":
                holder.wait(timeout=30)
                self.skipTest("no lease can be had here (%s%s); leases need "
                              "the file's owner or CAP_LEASE and "
                              "fs.leases-enable" % (
                                  first, holder.stderr.read().decode()))

            def released():
                holder.terminate()
                out, _ = holder.communicate(timeout=30)
                said.append(out)
                return b"released" in b"".join(said)
            yield released
        finally:
            if holder.poll() is None:
                holder.terminate()
                holder.communicate(timeout=30)

    def timed_run(self, *args, program=None):
        began = time.monotonic()
        result = self.tree.run(*args, program=program)
        return result, time.monotonic() - began

    def test_leases_given_up_on_request_do_not_stop_the_run(self):
        with contextlib.ExitStack() as stack:
            # Read leases give way to an open for writing, write leases to
            # any open: one on each file the run opens.
            released = [
                stack.enter_context(self.lease(kind, self.tree.path(*path)))
                for kind, path in (
                    ("read", ("c", "FD", "LASTCALL.FD")),
                    ("read", ("prog", "VORNAKEL.LOG")),
                    ("write", ("c", "SF", "SFDOORS.DAT")),
                    ("write", ("prog", "SFBBS.INI")))]
            result, took = self.timed_run("/N:1")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, b"")
            self.assertEqual(self.tree.read("c/FD/LASTCALL.FD")[1:9],
                             b"JANE DOE")
            self.assertLess(took, 1.0)
            self.assertEqual([given_up() for given_up in released],
                             [True] * 4)

    def test_a_lease_kept_is_told_within_a_second(self):
        lastcall = self.tree.path("c", "FD", "LASTCALL.FD")
        log = self.tree.path("prog", "VORNAKEL.LOG")
        profile = self.tree.path("prog", "SFBBS.INI")
        cases = [
            # kind, file, console line, what standard error names
            ("read", lastcall, b"Could not open LASTCALL.FD\n",
             b"LASTCALL.FD cannot be opened: " + lastcall.encode()),
            ("read", log, b"Could not open VORNAKEL.LOG\n",
             b"VORNAKEL.LOG cannot be opened: " + log.encode()),
            ("write", profile, b"Could not open OR error processing ",
             b"profile cannot be read: " + profile.encode()),
        ]
        for kind, path, console, told in cases:
            with self.subTest(path=path):
                before = self.tree.read("c/FD/LASTCALL.FD")
                with self.lease(kind, path, keep=True):
                    result, took = self.timed_run("/N:1")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(console, result.stdout)
                self.assertEqual(result.stderr, told + b": " + HELD + b"\n")
                self.assertLess(took, 1.0)
                self.assertEqual(self.tree.read("c/FD/LASTCALL.FD"), before)

    def test_companions_wait_out_a_lease_too(self):
        ini = harness.program_path("vornakel-ini")
        callers = harness.program_path("vornakel-callers")
        profile = self.tree.path("prog", "SFBBS.INI")
        log = self.tree.path("prog", "VORNAKEL.LOG")
        bulletin = self.tree.write("c/SF/LASTCALL.ANS", b"old")
        self.tree.write("c/SF/.LASTCALL.ANS.lock", b"")
        with self.lease("write", profile) as released:
            result = self.tree.run("set", profile, "S", "K", "V", program=ini)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(released())
        self.assertIn(b"\r\n[S]\r\nK=V\r\n", self.tree.read("prog/SFBBS.INI"))
        with contextlib.ExitStack() as stack:
            released = [stack.enter_context(self.lease(*held)) for held in (
                ("write", log),
                ("read", self.tree.path("c", "SF", ".LASTCALL.ANS.lock")))]
            result = self.tree.run("--output", "C:\\SF\\LASTCALL.ANS", log,
                                   program=callers)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual([given_up() for given_up in released],
                             [True, True])
        with open(bulletin, "rb") as f:
            self.assertIn(b"JANE DOE", f.read())

        # Read before the lease is taken: this test's own open would break
        # it, waiting the system's whole lease-break-time.
        before = self.tree.read("prog/SFBBS.INI")
        with self.lease("write", profile, keep=True):
            result, took = self.timed_run("set", profile, "S", "K", "W",
                                          program=ini)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(
            result.stderr, b"vornakel-ini: cannot set K in " +
            profile.encode() + b": cannot read " + profile.encode() +
            b": another program holds a lease on the file and did not give "
            b"it up within 0.2 s; the file is left as it was\n")
        self.assertLess(took, 1.0)
        self.assertEqual(self.tree.read("prog/SFBBS.INI"), before)


if __name__ == "__main__":
    unittest.main()
