"""Each file the run touches replaced in turn by something that is not the
file it expects: the run ends in time, by itself, with the messages and exit
status of that failure, and changes nothing but what that outcome writes."""

import errno
import os
import random
import resource
import subprocess
import time
import unittest

import harness
from harness import TERMINATING, door_lines, dos, normalise_log
from test_run import (BANNER, HEADER, LOADING, begin_lines, record_fields,
                      success_lines)

# Where each file lies in the tree of BbsTree.standard_setup().
FILES = {
    "SFBBS.INI": "prog/SFBBS.INI",
    "VORNAKEL.LOG": "prog/VORNAKEL.LOG",
    "LASTCALL.FD": "c/FD/LASTCALL.FD",
    "SFDOORS.DAT": "c/SF/SFDOORS.DAT",
}

# LASTCALL.FD before the run: 200 bytes, so a write past byte 83 shows.
LASTCALL = bytes(range(200))

END = b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy"


def random_bytes(name):
    """The same 4096 bytes on every run, one set per file."""
    return random.Random("vornakel " + name).randbytes(4096)


def door_record(data):
    """The record fields that a door file's bytes give: the text up to a NUL
    cut at any run of CR and LF, empty lines not counted, each line cut to
    80 characters."""
    text = data.split(b"\0", 1)[0].replace(b"\r", b"\n")
    lines = [line[:80] for line in text.split(b"\n") if line]

    def number(index):
        if len(lines) <= index:
            return 0
        digits = lines[index].lstrip(b" \t")
        sign = -1 if digits[:1] == b"-" else 1
        digits = digits[1:] if digits[:1] in (b"+", b"-") else digits
        value = 0
        for byte in digits:
            if not 0x30 <= byte <= 0x39:
                break
            value = value * 10 + byte - 0x30
        value = (sign * value) & 0xFFFFFFFF
        value = value - (1 << 32) if value >= 1 << 31 else value
        return 0 if value > 65535 else value & 0xFFFF

    def text_line(index, size):
        return lines[index][:size] if len(lines) > index else b""

    return {"user": number(0), "name": text_line(1, 30), "speed": number(4),
            "level": number(10), "node": number(23), "city": text_line(31, 40)}


STANDARD_CALLER = door_record(dos(*door_lines()))


def make_directory(path):
    os.mkdir(path)


def make_dangling_link(path):
    # The target's folder exists, so a file created through the link would
    # appear there.
    os.symlink(path + ".link-target", path)


def make_fifo(path):
    os.mkfifo(path)


def make_link_to_dev_full(path):
    os.symlink("/dev/full", path)


def make_empty_file(path):
    open(path, "wb").close()


def make_random_file(path):
    with open(path, "wb") as f:
        f.write(random_bytes(os.path.basename(path)))


KINDS = {
    "directory": make_directory,
    "dangling link": make_dangling_link,
    "FIFO": make_fifo,
    "link to /dev/full": make_link_to_dev_full,
    "empty file": make_empty_file,
    "random bytes": make_random_file,
}

# Entries that only this host has; under Wine they would show what Wine makes
# of them, not what Windows does.
POSIX_KINDS = {"dangling link", "FIFO", "link to /dev/full"}

# What each replacement leads to.
CONFIGURATION_STOP = "configuration stop"
LOG_CANNOT_OPEN = "log cannot be opened"
LASTCALL_CANNOT_OPEN = "LASTCALL.FD cannot be opened"
DOORS_CANNOT_OPEN = "SFDOORS.DAT cannot be opened"
DONE = "job done"

OUTCOMES = {
    # Nothing that is no regular file is read as a profile, and an empty or
    # random one has no FD_DIR.
    "SFBBS.INI": {kind: CONFIGURATION_STOP for kind in KINDS},
    # The log is a regular file or the null device: a FIFO could hold the
    # run for ever, and another device would swallow its lines.
    "VORNAKEL.LOG": {"directory": LOG_CANNOT_OPEN,
                     "dangling link": LOG_CANNOT_OPEN,
                     "FIFO": LOG_CANNOT_OPEN,
                     "link to /dev/full": LOG_CANNOT_OPEN,
                     "empty file": DONE,
                     "random bytes": DONE},
    "LASTCALL.FD": {"directory": LASTCALL_CANNOT_OPEN,
                    "dangling link": LASTCALL_CANNOT_OPEN,
                    "FIFO": LASTCALL_CANNOT_OPEN,
                    "link to /dev/full": LASTCALL_CANNOT_OPEN,
                    "empty file": DONE,
                    "random bytes": DONE},
    "SFDOORS.DAT": {"directory": DOORS_CANNOT_OPEN,
                    "dangling link": DOORS_CANNOT_OPEN,
                    "FIFO": DOORS_CANNOT_OPEN,
                    "link to /dev/full": DOORS_CANNOT_OPEN,
                    "empty file": DONE,
                    "random bytes": DONE},
}


def log_text(*lines):
    return b"".join(line + b"\r\n" for line in lines)


def logged_text(text):
    """A caller's text as the log shows it: control bytes as \\xHH."""
    return b"".join(b"\\x%02X" % byte if byte < 0x20 or byte == 0x7F
                    else bytes([byte]) for byte in text)


def detail_value(value, width=5):
    return str(value).rjust(width).encode()


class Faults(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.prepare_tree()

    def prepare_tree(self):
        self.tree.standard_setup(lastcall=LASTCALL)
        self.ini = self.tree.beside_program("SFBBS.INI")

    def fresh_tree(self):
        self.tree.cleanup()
        self.tree = harness.BbsTree(self.program)
        self.addCleanup(self.tree.cleanup)
        self.prepare_tree()

    def replace(self, name, kind):
        path = self.tree.path(FILES[name])
        if os.path.lexists(path):
            os.remove(path)
        KINDS[kind](path)
        return path

    def expected_log_lines(self, outcome, caller):
        start = begin_lines(self.ini)
        loading = success_lines()[:2]
        if outcome == CONFIGURATION_STOP:
            return start + loading + [
                b"hh:mm:ss ! FD_DIR not defined in " + self.ini,
                b"hh:mm:ss ! Could not open OR error processing " + self.ini]
        if outcome == LASTCALL_CANNOT_OPEN:
            return start + loading + [
                b"hh:mm:ss ! Could not open LASTCALL.FD", END]
        if outcome == DOORS_CANNOT_OPEN:
            return start + loading + [
                b"hh:mm:ss ! Could not open SFDOORS.DAT", END]
        return start + success_lines(
            name=logged_text(caller["name"]), city=logged_text(caller["city"]),
            user=detail_value(caller["user"]),
            level=detail_value(caller["level"]),
            speed=detail_value(caller["speed"]),
            node=detail_value(caller["node"]))

    def expected_stdout(self, outcome):
        if outcome == CONFIGURATION_STOP:
            return (BANNER + LOADING + b"Could not open OR error processing " +
                    self.ini + b"\n" + TERMINATING)
        if outcome == LOG_CANNOT_OPEN:
            return BANNER + b"Could not open VORNAKEL.LOG\n" + TERMINATING
        if outcome == LASTCALL_CANNOT_OPEN:
            return (BANNER + LOADING + b"Could not open LASTCALL.FD\n" +
                    TERMINATING)
        if outcome == DOORS_CANNOT_OPEN:
            return BANNER + LOADING + TERMINATING
        return BANNER + LOADING + b"LASTCALL.FD updated successfully\n" + \
            TERMINATING

    def check_record(self, data, caller, started, ended):
        fields = record_fields(data)
        self.assertEqual(
            {key: fields[key] for key in caller}, caller)
        self.assertEqual(fields["name_pad"], bytes(30 - len(caller["name"])))
        self.assertEqual(fields["city_pad"], bytes(40 - len(caller["city"])))
        # TZ=UTC0: the stamp is the UTC time of the run.
        self.assertTrue(started <= fields["time"] <= ended, fields["time"])

    def check_case(self, name, kind):
        outcome = OUTCOMES[name][kind]
        path = self.replace(name, kind)
        before = harness.snapshot(self.tree.root)
        # The program's clock may lag this one by a tick, across a second.
        started = int(time.time()) - 1
        result = self.tree.run("/N:1", timeout=20)
        ended = int(time.time()) + 1
        after = harness.snapshot(self.tree.root)
        caller = STANDARD_CALLER
        if name == "SFDOORS.DAT" and outcome == DONE:
            caller = door_record(before[path][1])

        self.assertEqual(result.returncode, 2 if outcome != DONE else 0)
        self.assertEqual(result.stdout, self.expected_stdout(outcome))
        if outcome == LOG_CANNOT_OPEN and kind in ("FIFO",
                                                   "link to /dev/full"):
            # What the log is, then where, then what it must be.
            self.assertEqual(
                result.stderr.decode(),
                "VORNAKEL.LOG is %s, not a regular file: %s: the log must "
                "be a regular file, or a link to /dev/null to switch it "
                "off\n" % ("a FIFO" if kind == "FIFO"
                           else "a character device", harness.host_path(path)))
        elif outcome == LOG_CANNOT_OPEN:
            # The folder, then the log's host path and the system's
            # reason, then what to do.
            err = result.stderr.decode()
            self.assertTrue(err.startswith(
                "VORNAKEL.LOG cannot be created or opened in " +
                harness.host_path(self.tree.prog) + ": " +
                harness.host_path(path) + ": "), err)
            self.assertTrue(err.endswith(
                ": the program keeps its log in its own folder, which must "
                "be writable\n"), err)
            self.assertEqual(err.count("\n"), 1, err)
        else:
            # A failure is one line that names where it happened on the
            # host; anything else there is a warning about the setup.
            lines = result.stderr.decode("latin-1").splitlines()
            failures = [line for line in lines
                        if not line.startswith("warning: ")]
            self.assertEqual(len(failures), 0 if outcome == DONE else 1,
                             lines)
            for line in failures:
                self.assertIn(harness.host_path(os.path.dirname(path)), line)

        # What may change: the log when it is a regular file that could be
        # opened (or is made), LASTCALL.FD when the job was done.
        log_path = self.tree.path(FILES["VORNAKEL.LOG"])
        lastcall_path = self.tree.path(FILES["LASTCALL.FD"])
        changed = {p for p in before.keys() | after.keys()
                   if before.get(p) != after.get(p)}
        expected_changed = set()
        if outcome != LOG_CANNOT_OPEN:
            expected_changed.add(log_path)
        if outcome == DONE:
            expected_changed.add(lastcall_path)
        self.assertEqual(changed, expected_changed)
        self.assertFalse(os.path.lexists(path + ".link-target"),
                         "a file was created through a dangling link")

        if log_path in expected_changed:
            old_log = before.get(log_path, ("file", None))[1]
            header = [] if old_log is not None else [HEADER]
            expected = log_text(*header,
                                *self.expected_log_lines(outcome, caller))
            # A log that ends inside a line gets a line break first.
            if old_log and not old_log.endswith(b"\n"):
                expected = b"\r\n" + expected
            self.assertEqual(normalise_log(after[log_path][1]),
                             normalise_log(old_log or b"") + expected)
        if lastcall_path in expected_changed:
            old = before[lastcall_path][1]
            new = after[lastcall_path][1]
            self.assertEqual(len(new), max(len(old), 84))
            self.assertEqual(new[84:], old[84:])
            self.check_record(new[:84], caller, started, ended)

    def test_every_file_replaced_by_every_kind(self):
        for name in FILES:
            for kind in KINDS:
                with self.subTest(file=name, kind=kind):
                    if harness.RUNNER and kind in POSIX_KINDS:
                        self.skipTest("links and FIFOs are this host's")
                    self.fresh_tree()
                    self.check_case(name, kind)

    def test_log_on_dev_null(self):
        # The usual way to switch the log off.
        os.symlink("/dev/null", self.tree.path(FILES["VORNAKEL.LOG"]))
        result = self.tree.run("/N:1", timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, self.expected_stdout(DONE))
        self.assertEqual(os.readlink(self.tree.path(FILES["VORNAKEL.LOG"])),
                         "/dev/null")
        self.assertEqual(record_fields(self.tree.read(FILES["LASTCALL.FD"]))
                         ["name"], b"JANE DOE")

    # A file-size limit is this host's: under Wine it ends the emulator
    # itself, which no Windows program can keep from happening.
    @harness.native_only("needs a limit on file sizes (RLIMIT_FSIZE), which Windows programs lack")
    def test_record_write_cut_short_by_the_file_size_limit(self):
        # With a limit of 40 bytes on file sizes, the first write of the
        # record stops at byte 40 and the next one fails: the record cannot
        # be completed. The log, already past the limit, takes no line
        # either; the run says so and keeps the status of its job.
        lastcall = self.tree.path(FILES["LASTCALL.FD"])
        with open(lastcall, "wb"):
            pass
        log = self.tree.path(FILES["VORNAKEL.LOG"])
        old_log = b"x" * 100 + b"\r\n"
        with open(log, "wb") as f:
            f.write(old_log)

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (40, 40))

        result = subprocess.run(
            harness.RUNNER + [self.tree.program, "/N:1"], cwd=self.tree.prog,
            env=self.tree.env(), stdin=subprocess.DEVNULL,
            capture_output=True, timeout=20, preexec_fn=limit_file_size)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, BANNER + LOADING +
                         b"Could not update LASTCALL.FD\n" + TERMINATING)
        self.assertLessEqual(os.path.getsize(lastcall), 40)
        self.assertEqual(self.tree.read(FILES["VORNAKEL.LOG"]), old_log)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith(
            "LASTCALL.FD could not be written: " +
            harness.host_path(lastcall) + ": "), lines)
        self.assertEqual(
            lines[1], "VORNAKEL.LOG could not take all of this run's lines: " +
            harness.host_path(log) + ": " + os.strerror(errno.EFBIG) +
            ": make room on its disk (or raise the file-size limit); the run "
            "went on without them")


if __name__ == "__main__":
    unittest.main()
