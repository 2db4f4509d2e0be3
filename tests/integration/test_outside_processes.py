"""What other processes and odd files around a run can do to it: none of
them stalls a node, none of them makes a failure look like success."""

import errno
import fcntl
import os
import re
import socket
import subprocess
import time
import unittest

import harness
from harness import TERMINATING, normalise_log
from test_run import BANNER, LOADING, record_fields

DONE_STDOUT = (BANNER + LOADING + b"LASTCALL.FD updated successfully\n" +
               TERMINATING)
LOG_REFUSED_STDOUT = BANNER + b"Could not open VORNAKEL.LOG\n" + TERMINATING

# A run that waits for nobody ends well inside this, on a loaded machine and
# under the sanitizers too.
PROMPT = 5.0


class Tree(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.prepare()

    def prepare(self):
        self.tree.standard_setup()
        self.log_path = self.tree.path("prog", "VORNAKEL.LOG")
        self.lastcall = self.tree.path("c", "FD", "LASTCALL.FD")

    def fresh(self):
        """A new tree for the next case of a table; what the last case
        left open is closed first."""
        self.doCleanups()
        self.tree = harness.BbsTree(self.program)
        self.addCleanup(self.tree.cleanup)
        self.prepare()

    def timed_run(self, *args, **kwargs):
        started = time.monotonic()
        result = self.tree.run(*args, timeout=30, **kwargs)
        return result, time.monotonic() - started

    def hold_lock(self, path, flags=os.O_RDONLY):
        """Takes the advisory lock of `path` as any reader of it can, and
        keeps it for the rest of the test."""
        fd = os.open(path, flags)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)
        return fd


# Locks taken here are this host's; a program under Wine takes the locks of
# its own server, which these do not meet.
@harness.native_only("holds locks of this host (flock), which Windows "
                     "programs do not see")
class LockHolders(Tree):
    def test_a_reader_holding_the_log_lock_stops_no_node(self):
        first, _ = self.timed_run("/N:1")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.hold_lock(self.log_path)
        result, took = self.timed_run("/N:1")
        self.assertLess(took, PROMPT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, DONE_STDOUT)
        self.assertEqual(result.stderr, b"")
        log = normalise_log(self.tree.log())
        self.assertEqual(log.count(b"+ LASTCALL.FD updated successfully"), 2)
        self.assertTrue(log.endswith(b"* End VORNAKEL v1.00 on mm/dd/yy\r\n"))
        self.assertEqual(record_fields(self.tree.read("c/FD/LASTCALL.FD"))
                         ["name"], b"JANE DOE")

    def test_a_lock_on_the_null_device_stops_no_node(self):
        os.symlink("/dev/null", self.log_path)
        self.hold_lock("/dev/null")
        result, took = self.timed_run("/N:1")
        self.assertLess(took, PROMPT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, DONE_STDOUT)
        self.assertEqual(os.readlink(self.log_path), "/dev/null")


def make_fifo(path):
    os.mkfifo(path)


def make_full_fifo(test, path):
    """A FIFO whose reader is there but stopped reading: full, every
    further write would wait for ever."""
    os.mkfifo(path)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    test.addCleanup(os.close, reader)
    writer = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    test.addCleanup(os.close, writer)
    try:
        while True:
            os.write(writer, b"x" * 65536)
    except BlockingIOError:
        pass


def make_socket(test, path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    test.addCleanup(server.close)
    server.bind(path)
    server.listen(1)


# What an odd log is, and how a message names it. Every one of them is
# refused before a line is written, by the run and by the dry run alike.
ODD_LOGS = {
    "FIFO without a reader": (lambda test, path: make_fifo(path), "a FIFO"),
    "full FIFO with a stalled reader": (make_full_fifo, "a FIFO"),
    "socket": (make_socket, "a socket"),
    "link to /dev/zero": (lambda test, path: os.symlink("/dev/zero", path),
                          "a character device"),
    "link to /dev/full": (lambda test, path: os.symlink("/dev/full", path),
                          "a character device"),
    "link to /dev/ptmx": (lambda test, path: os.symlink("/dev/ptmx", path),
                          "a character device"),
    "directory": (lambda test, path: os.mkdir(path), None),
    "link to a directory": (
        lambda test, path: (os.mkdir(path + ".d"), os.symlink(path + ".d",
                                                              path)), None),
}


@harness.native_only("needs FIFOs, sockets and symbolic links to devices "
                     "of this host")
class OddLogs(Tree):
    def test_the_run_refuses_each_before_writing(self):
        for name, (make, kind) in ODD_LOGS.items():
            with self.subTest(log=name):
                self.fresh()
                make(self, self.log_path)
                before = harness.snapshot(self.tree.root)
                result, took = self.timed_run("/N:1")
                self.assertLess(took, PROMPT)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, LOG_REFUSED_STDOUT)
                err = result.stderr.decode()
                self.assertEqual(err.count("\n"), 1, err)
                if kind:
                    self.assertEqual(
                        err, "VORNAKEL.LOG is %s, not a regular file: %s: the "
                        "log must be a regular file, or a link to /dev/null "
                        "to switch it off\n" % (kind, self.log_path))
                else:
                    self.assertIn(": Is a directory: ", err)
                self.assertEqual(harness.snapshot(self.tree.root), before)

    def test_the_dry_run_agrees_with_the_run(self):
        for name, (make, _) in ODD_LOGS.items():
            with self.subTest(log=name):
                self.fresh()
                make(self, self.log_path)
                run, _ = self.timed_run("/N:1")
                check, took = self.timed_run("--check", "/N:1")
                self.assertLess(took, PROMPT)
                self.assertEqual((check.returncode, run.returncode), (2, 2))
                self.assertTrue(check.stdout.endswith(
                    b"result: a run would stop: VORNAKEL.LOG cannot be opened "
                    b"for appending\n"), check.stdout)
                # The dry run tells the same line the run puts on stderr.
                self.assertIn(run.stderr, check.stdout)

    def test_the_null_device_stays_the_way_to_switch_the_log_off(self):
        os.symlink("/dev/null", self.log_path)
        check, _ = self.timed_run("--check", "/N:1")
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn(b"log: " + self.tree.beside_program("VORNAKEL.LOG") +
                      b" -> ", check.stdout)
        result, _ = self.timed_run("/N:1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, DONE_STDOUT)


# The leak checker of the sanitized build cannot work under a tracer.
TRACED_ENV = {"ASAN_OPTIONS": "detect_leaks=0"} if harness.SANITIZED else None


def strace_lines(tree, *args):
    """The run's closes as strace shows them, each descriptor with its
    path."""
    trace = os.path.join(tree.root, "trace")
    result = tree.run(*args, env=TRACED_ENV,
                      runner=["strace", "-f", "-y", "-o", trace,
                              "-e", "trace=close"])
    with open(trace) as f:
        return result, f.read().splitlines()


@harness.native_only("fails a close through the tracer, which under Wine "
                     "sees Wine's calls, not the program's")
@harness.needs(harness.tracer_missing)
class LateFailures(Tree):
    def test_a_failed_close_of_lastcall_is_no_success(self):
        # Which close of the run is the one of LASTCALL.FD, then that close
        # made to fail as a network share or a quota fails it. Every run
        # here finds the log there, so all make the same calls.
        self.assertEqual(self.tree.run("/N:1").returncode, 0)
        _, lines = strace_lines(self.tree, "/N:1")
        closes = [line for line in lines if re.search(r"\bclose\(", line)]
        at = [i for i, line in enumerate(closes, 1)
              if "LASTCALL.FD>" in line]
        self.assertEqual(len(at), 1, closes)
        for error in ("EIO", "EDQUOT"):
            with self.subTest(error=error):
                result = self.tree.run(
                    "/N:1", env=TRACED_ENV, runner=["strace", "-f", "-o", os.devnull, "-e",
                                    "trace=close", "-e",
                                    "inject=close:error=%s:when=%d" %
                                    (error, at[0])])
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, BANNER + LOADING +
                                 b"Could not update LASTCALL.FD\n" +
                                 TERMINATING)
                log = normalise_log(self.tree.log())
                self.assertTrue(log.endswith(
                    b"hh:mm:ss ! Could not update LASTCALL.FD\r\n"
                    b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy\r\n"), log)
                self.assertEqual(
                    result.stderr.decode(),
                    "LASTCALL.FD could not be written: %s: %s\n" %
                    (self.lastcall, os.strerror(getattr(errno, error))))


# /proc is this host's: its pagemap opens as a regular file of no size and
# refuses a read of a length that is no multiple of 8 (EINVAL).
@harness.native_only("reads /proc of this host, which Windows programs lack")
class RefusedReads(Tree):
    def test_the_systems_reason_is_told(self):
        pagemap = "/proc/self/pagemap"
        if not os.path.exists(pagemap):
            self.skipTest("no /proc/self/pagemap here")
        result = subprocess.run(
            [harness.program_path("vornakel-lastcall"), pagemap],
            capture_output=True, stdin=subprocess.DEVNULL, timeout=30)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(
            result.stderr.decode(),
            "vornakel-lastcall: %s: cannot be read: %s: %s\n" %
            (pagemap, pagemap, os.strerror(errno.EINVAL)))


# /dev/full and a pipe are this host's; Wine's console writes go through its
# own layers.
class StandardOutputThatCannotBeWritten(Tree):
    @harness.native_only("needs /dev/full and a closed pipe as this host's "
                         "standard output, which reach a Windows program "
                         "through Wine's console layer")
    def test_an_answer_that_is_lost_is_a_failure(self):
        # A record to show.
        self.assertEqual(self.tree.run("/N:1").returncode, 0)
        ini = self.tree.path("prog", "SFBBS.INI")
        cases = [
            ("vornakel-ini", ["get", ini, "VORN_AKEL", "FD_DIR"], 1),
            ("vornakel-ini", ["--help"], 1),
            ("vornakel-ini", ["--version"], 1),
            ("vornakel-lastcall", [self.lastcall], 1),
            ("vornakel-lastcall", ["--version"], 1),
            ("vornakel", ["--help"], 2),
            ("vornakel", ["--version"], 2),
            ("vornakel", ["--check", "/N:1"], 2),
        ]
        for program, args, status in cases:
            for how, run in (("full disk", harness.run_to_full_disk),
                             ("closed pipe", harness.run_to_closed_pipe)):
                with self.subTest(program=program, args=args, output=how):
                    path = (self.tree.program if program == "vornakel"
                            else harness.program_path(program))
                    result = run(harness.RUNNER + [path] + args,
                                 self.tree.prog, self.tree.env(), timeout=30)
                    self.assertEqual(result.returncode, status, result.stderr)
                    reason = os.strerror(errno.ENOSPC if how == "full disk"
                                         else errno.EPIPE)
                    self.assertEqual(
                        result.stderr.decode(),
                        "%s: standard output could not be written: %s\n" %
                        (program, reason))

    def test_an_ordinary_run_keeps_its_status(self):
        # A run's console lines are progress, not its answer: a node whose
        # console is gone still records the call.
        result = harness.run_to_full_disk(
            harness.RUNNER + [self.tree.program, "/N:1"], self.tree.prog,
            self.tree.env(), timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")


# Names that differ only in case are this host's; Windows folders keep one.
@harness.native_only("needs two names that differ only in case, which "
                     "Windows folders cannot hold")
class ProfileTwins(Tree):
    def test_the_spelling_given_wins(self):
        # Two profiles that differ only in case, each naming another
        # FrontDoor folder: the one given is read.
        shared = self.tree.path("shared")
        os.makedirs(shared)
        self.tree.write("c/FD2/LASTCALL.FD", b"")
        profile = ["[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]"]
        cases = [
            # (files there, the name given, the FD_DIR that must be read)
            ({"alt.ini": "FD", "ALT.INI": "FD2"}, "alt.ini", "C:\\FD\\"),
            ({"alt.ini": "FD", "ALT.INI": "FD2"}, "ALT.INI", "C:\\FD2\\"),
            ({"ALT.INI": "FD2"}, "alt.ini", "C:\\FD2\\"),
            ({"Alt.Ini": "FD2"}, "alt.ini", "C:\\FD2\\"),
        ]
        for files, given, fd_dir in cases:
            with self.subTest(files=sorted(files), given=given):
                for name in os.listdir(shared):
                    os.remove(os.path.join(shared, name))
                for name, folder in files.items():
                    self.tree.write(os.path.join("shared", name),
                                    profile + ["FD_DIR=C:\\" + folder, ""])
                path = harness.host_path(os.path.join(shared, given))
                check = self.tree.run("--check", "/N:1", "/C:" + path)
                self.assertIn(("FD_DIR: %s (from [VORN_AKEL]) -> " % fd_dir).encode(),
                              check.stdout)
                result = self.tree.run("/N:1", "/C:" + path)
                self.assertEqual(result.returncode, 0, result.stderr)
                written = self.tree.read("c/" + fd_dir[3:-1] +
                                         "/LASTCALL.FD")
                self.assertEqual(record_fields(written)["name"], b"JANE DOE")
                # The log shows the path as the run names it, upper-cased.
                self.assertIn(b"VORNAKEL INI File: " + path.upper().encode(),
                              self.tree.log())
                for name in ("FD", "FD2"):
                    self.tree.write("c/%s/LASTCALL.FD" % name, b"")


class EscapedArguments(Tree):
    def test_control_bytes_of_arguments_reach_no_log_raw(self):
        result = self.tree.run("/N:1", "/X\x1b[31m", "/Y\nFAKE")
        self.assertEqual(result.returncode, 0, result.stderr)
        log = normalise_log(self.tree.log())
        self.assertIn(b"hh:mm:ss ! Invalid argument (/X\\x1B[31m) - ignored"
                      b"\r\n", log)
        self.assertIn(b"hh:mm:ss ! Invalid argument (/Y\\x0AFAKE) - ignored"
                      b"\r\n", log)
        self.assertNotIn(b"\x1b", log)
        self.assertNotIn(b"\nFAKE", log)
        # Nor the warnings for the operator.
        self.assertNotIn(b"\x1b", result.stderr)
        self.assertIn(b"warning: argument /X\\x1B[31m ignored", result.stderr)


if __name__ == "__main__":
    unittest.main()
