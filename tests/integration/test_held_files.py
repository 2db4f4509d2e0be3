"""Files that another Windows program holds open, with a small holder of the
tests' own (hold_file): a writer that waits for the holder to let go of the
profile or the bulletin it replaces leaves no temporary file however it is
stopped, and finishes once the holder lets go; each program says that
another program has the file open and which one it likely is; and the
names Windows keeps for devices are told as such."""

import os
import re
import signal
import subprocess
import time
import unittest

import harness

HOLD_FILE = harness.program_path("hold_file")


def wait_for(condition, timeout=20):
    """True once `condition()` holds, false when `timeout` seconds passed."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


class Holder:
    """hold_file keeping `path` open, as long as the `with` block lasts;
    with `let_read`, others may read and write it but not replace it, as a
    BBS or an editor keeps a file open."""

    def __init__(self, path, let_read=False):
        self.command = harness.RUNNER + [HOLD_FILE] + (
            ["--let-read"] if let_read else []) + [harness.host_path(path)]

    def __enter__(self):
        self.process = subprocess.Popen(self.command, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        if self.process.stdout.readline() != b"held\n":
            self.let_go()
            raise AssertionError("hold_file could not open the file")
        return self

    def let_go(self):
        if self.process.stdin:
            self.process.stdin.close()
            self.process.stdin = None
        self.process.wait(timeout=30)
        self.process.stdout.close()

    def __exit__(self, *exc):
        self.let_go()


@unittest.skipIf(not harness.RUNNER, "files of this host have no sharing "
                 "modes, so no program can keep others from replacing one")
class WriterWaitingForAHolder(harness.TreeTest):
    program = "vornakel-ini"

    def setUp(self):
        super().setUp()
        self.tree.standard_setup()
        self.profile = self.tree.write("c/SF/SFBBS.INI", [
            "[BBS_INFO]", "BBS_NAME=Test BBS", ""])
        self.bulletin = self.tree.write("c/SF/LASTCALL.ANS", b"old bulletin")

    def writers(self):
        """(what, the file it replaces, its command) for each writer that
        replaces a whole file."""
        # A log without calls makes a bulletin that says so.
        log = self.tree.write("c/SF/VORNAKEL.LOG", b"")
        return [
            ("set", self.profile,
             [self.tree.program, "set", "C:\\SF\\SFBBS.INI", "BBS_INFO",
              "SYSOP", "Jane"]),
            ("--output", self.bulletin,
             [harness.program_path("vornakel-callers"), "--format", "ansi",
              "--output", "C:\\SF\\LASTCALL.ANS", harness.host_path(log)]),
        ]

    def temporaries(self):
        return sorted(name for name in os.listdir(self.tree.path("c", "SF"))
                      if name.endswith(".tmp"))

    def start(self, command):
        return subprocess.Popen(harness.RUNNER + command, cwd=self.tree.prog,
                                env=self.tree.env(),
                                stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_a_writer_killed_while_it_waits_leaves_no_temporary_file(self):
        for what, path, command in self.writers():
            with self.subTest(writer=what):
                with open(path, "rb") as f:
                    before = f.read()
                with Holder(path, let_read=True):
                    writer = self.start(command)
                    try:
                        # The new content is written whole, then the rename
                        # waits, up to 10 s, for the holder.
                        self.assertTrue(wait_for(self.temporaries),
                                        "no temporary file was made")
                        time.sleep(1)
                        if writer.poll() is not None:
                            self.fail("ended at once (%d): %r" % (
                                writer.returncode, writer.stderr.read()))
                    finally:
                        writer.send_signal(signal.SIGKILL)
                        writer.communicate(timeout=60)
                    # The system removes it as it ends the program.
                    self.assertTrue(wait_for(lambda: not self.temporaries()),
                                    self.temporaries())
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_a_writer_finishes_once_the_holder_lets_go(self):
        for what, path, command in self.writers():
            with self.subTest(writer=what):
                with Holder(path, let_read=True) as holder:
                    writer = self.start(command)
                    self.assertTrue(wait_for(self.temporaries))
                    time.sleep(1)
                    holder.let_go()
                    out, err = writer.communicate(timeout=60)
                self.assertEqual((writer.returncode, err), (0, b""), what)
                self.assertEqual(self.temporaries(), [])
                with open(path, "rb") as f:
                    replaced = f.read()
                self.assertNotEqual(replaced, b"old bulletin")
                if what == "set":
                    self.assertEqual(replaced, harness.dos(
                        "[BBS_INFO]", "BBS_NAME=Test BBS", "SYSOP=Jane", ""))


def host(*names):
    return harness.host_path(os.path.join(*names)).encode()


def files_of(tree):
    """The files below the tree and what they hold, but for the run's log
    and the writers' lock files (which stay once made) and the programs."""
    return {path: entry for path, entry in harness.snapshot(tree.root).items()
            if not path.endswith((".lock", "VORNAKEL.LOG", ".exe"))}


AGAIN = b": run vornakel once it has let go of it\n"


@unittest.skipIf(not harness.RUNNER, "files of this host have no sharing "
                 "modes, so no program can keep others out of one")
class HeldFileMessages(harness.TreeTest):
    """Each file held with no sharing, as its likely holder keeps it: the
    message says another program has it open and names that program."""

    def setUp(self):
        super().setUp()
        self.tree.standard_setup()
        first = self.tree.run("/N:1")
        self.assertEqual((first.returncode, first.stderr), (0, b""))

    def test_each_program_names_the_likely_holder(self):
        tree = self.tree
        profile = host(tree.prog, "SFBBS.INI")
        log = host(tree.prog, "VORNAKEL.LOG")
        lastcall = host(tree.drive_c, "FD", "LASTCALL.FD")
        ini = harness.program_path("vornakel-ini")
        cases = [
            ("prog/VORNAKEL.LOG", None, ["/N:1"], 2,
             b"VORNAKEL.LOG cannot be opened: " + log + b": " +
             harness.reason_text("EBUSY") + b": another program has it open "
             b"(a log viewer?)" + AGAIN),
            ("prog/SFBBS.INI", None, ["/N:1"], 2,
             b"profile cannot be read: " + profile + b": " +
             harness.reason_text("EBUSY") + b": another program has it open "
             b"(an editor, or the BBS?)" + AGAIN),
            ("c/SF/SFDOORS.DAT", None, ["/N:1"], 2,
             b"SFDOORS.DAT cannot be read: " +
             host(tree.drive_c, "SF", "SFDOORS.DAT") + b": " +
             harness.reason_text("EBUSY") + b": another program has it open "
             b"(the BBS still running?)" + AGAIN),
            ("prog/SFBBS.INI", ini,
             ["get", profile.decode(), "VORN_AKEL", "FD_DIR"], 1,
             b"vornakel-ini: cannot read " + profile + b": another program "
             b"has it open (an editor, or the BBS?)\n"),
            ("prog/SFBBS.INI", ini,
             ["set", profile.decode(), "BBS_INFO", "SYSOP", "Jane"], 1,
             b"vornakel-ini: cannot set SYSOP in " + profile + b": cannot "
             b"read " + profile + b": another program has it open (an "
             b"editor, or the BBS?); the file is left as it was\n"),
            ("c/FD/LASTCALL.FD", harness.program_path("vornakel-lastcall"),
             ["C:\\FD\\LASTCALL.FD"], 1,
             b"vornakel-lastcall: C:\\FD\\LASTCALL.FD: cannot be opened: " +
             lastcall + b": another program has it open (the mailer still "
             b"running?)\n"),
            ("prog/VORNAKEL.LOG", harness.program_path("vornakel-callers"),
             [log.decode()], 1,
             b"vornakel-callers: " + log + b": cannot be read: " + log +
             b": another program has it open (a log viewer?)\n"),
        ]
        for held, program, args, status, told in cases:
            with self.subTest(held=held, args=args):
                before = files_of(tree)
                with Holder(tree.path(held)):
                    result = tree.run(*args, program=program)
                self.assertEqual((result.returncode, result.stderr),
                                 (status, told))
                self.assertEqual(files_of(tree), before)

    def test_a_rename_refused_all_along_names_the_holder(self):
        tree = self.tree
        self.bulletin = tree.write("c/SF/LASTCALL.ANS", b"old bulletin")
        log = harness.host_path(tree.path("prog", "VORNAKEL.LOG"))
        profile = host(tree.prog, "SFBBS.INI")
        cases = [
            ("prog/SFBBS.INI", harness.program_path("vornakel-ini"),
             ["set", profile.decode(), "BBS_INFO", "SYSOP", "Jane"],
             b"vornakel-ini: cannot set SYSOP in " + profile + b": ",
             host(tree.prog) + b"\\.SFBBS.INI.", profile,
             b" (an editor, or the BBS?); the file is left as it was\n"),
            ("c/SF/LASTCALL.ANS", harness.program_path("vornakel-callers"),
             ["--format", "ansi", "--output", "C:\\SF\\LASTCALL.ANS", log],
             b"vornakel-callers: C:\\SF\\LASTCALL.ANS: cannot be replaced: ",
             host(tree.drive_c, "SF") + b"\\.LASTCALL.ANS.",
             host(tree.drive_c, "SF", "LASTCALL.ANS"),
             b" (the BBS, showing it?)\n"),
        ]
        for held, program, args, start, temp, target, end in cases:
            with self.subTest(held=held):
                with open(tree.path(held), "rb") as f:
                    before = f.read()
                # Others may read it, as the BBS lets them, but not
                # replace it.
                with Holder(tree.path(held), let_read=True):
                    result = tree.run(*args, program=program)
                told = (re.escape(start) + b"cannot rename " + re.escape(temp) +
                        b"[0-9a-f]{16}\\.tmp to " + re.escape(target) +
                        b": another program has it open and kept it from "
                        b"being replaced for 10 s" + re.escape(end))
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, b"^" + told + b"$")
                with open(tree.path(held), "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_device_names_are_told_as_such(self):
        tree = self.tree
        log = harness.host_path(tree.path("prog", "VORNAKEL.LOG"))
        callers = harness.program_path("vornakel-callers")

        def device(name):
            return (name + b" names a device on Windows in every folder, "
                    b"with any extension (CON, PRN, AUX, NUL, COM1 to COM9 "
                    b"and LPT1 to LPT9 all do): give the file another name")
        cases = [
            (None, ["/C:NUL"], 2,
             b"profile cannot be read: NUL: " + device(b"NUL") + b"\n"),
            (callers, ["--output", "CON", log], 1,
             b"vornakel-callers: CON: cannot be replaced: cannot inspect "
             b"CON: " + device(b"CON") + b"\n"),
            (callers, ["--output", "C:\\SF\\LPT1.ANS", log], 1,
             b"vornakel-callers: C:\\SF\\LPT1.ANS: cannot be replaced: "
             b"cannot inspect " + host(tree.drive_c, "SF", "LPT1.ANS") +
             b": " + device(b"LPT1") + b"\n"),
            (harness.program_path("vornakel-ini"),
             ["set", "C:\\SF\\AUX", "BBS_INFO", "SYSOP", "Jane"], 1,
             b"vornakel-ini: cannot set SYSOP in C:\\SF\\AUX: " +
             device(b"AUX") + b"; the file is left as it was\n"),
        ]
        for program, args, status, told in cases:
            with self.subTest(args=args):
                before = files_of(tree)
                result = tree.run(*args, program=program)
                self.assertEqual((result.returncode, result.stderr),
                                 (status, told))
                self.assertEqual(files_of(tree), before)


if __name__ == "__main__":
    unittest.main()
