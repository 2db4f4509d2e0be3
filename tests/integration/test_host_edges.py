"""The run started the way a hostile host starts it: with standard streams
closed, with a dead pipe on standard output, under a file-size limit. It
still writes exactly the caller's record, never console text into a file of
its own, and says when a write failed."""

import errno
import os
import subprocess
import time
import unittest

import harness
from harness import TERMINATING, native_only, normalise_log
from test_run import (BANNER, HEADER, LOADING, begin_lines, record_fields,
                      success_lines)

# LASTCALL.FD before the run: 200 bytes, so a write past byte 83 shows.
LASTCALL = bytes(range(200))
DONE = b"LASTCALL.FD updated successfully\n"


def shell(tree, redirections, *args, env=None, program=None):
    """Runs the program (or `program`) from a shell with `redirections`
    applied, as a batch script would."""
    command = 'exec "$0" "$@" ' + redirections
    return subprocess.run(["sh", "-c", command, program or tree.program,
                           *args],
                          cwd=tree.prog, env=tree.env(env),
                          stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=30)


@native_only("closes descriptors 0 to 2, which a Windows program has not: "
             "it has handles of Wine's making")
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


@native_only("closes descriptor 1, which a Windows program has not: it has "
             "handles of Wine's making")
class ClosedStandardOutputOfCompanions(harness.TreeTest):
    """A companion whose output is its answer fails with standard output
    closed: the answer would be lost. One that answers with files alone
    does its work as ever."""

    LOST = (b": standard output could not be written: it was closed when "
            b"the program started\n")

    def test_an_answer_to_a_closed_standard_output_is_a_failure(self):
        self.tree.standard_setup(lastcall=LASTCALL[:84])
        self.assertEqual(self.tree.run("/N:1").returncode, 0)
        ini = self.tree.beside_program("SFBBS.INI").decode()
        log = self.tree.beside_program("VORNAKEL.LOG").decode()
        cases = [
            # program, arguments, exit status
            ("vornakel-ini", ["get", ini, "VORN_AKEL", "FD_DIR"], 1),
            ("vornakel-ini", ["get-int", ini, "NODE_1", "X", "7"], 1),
            ("vornakel-lastcall", ["C:\\FD\\LASTCALL.FD"], 1),
            ("vornakel-lastcall", ["--json", "C:\\FD\\LASTCALL.FD"], 1),
            ("vornakel-callers", [log], 1),
            ("vornakel", ["--version"], 2),
        ]
        for program, args, status in cases:
            with self.subTest(program=program, args=args):
                result = shell(self.tree, ">&-", *args,
                               program=harness.program_path(program))
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stderr, program.encode() + self.LOST)

        # Answers that are files: done, nothing said.
        for program, args in [
                ("vornakel-ini", ["set", ini, "VORN_AKEL", "FD_DIR",
                                  "C:\\FD"]),
                ("vornakel-callers", ["--output", "C:\\SF\\LASTCALL.ANS",
                                      log])]:
            with self.subTest(program=program, args=args):
                result = shell(self.tree, ">&-", *args,
                               program=harness.program_path(program))
                self.assertEqual((result.returncode, result.stderr),
                                 (0, b""))
        self.assertIn(b"JANE DOE", self.tree.read("c/SF/LASTCALL.ANS"))


def read_error_of(path):
    """The errno name that reading `path` from its start gives here, or None
    when it can be read."""
    try:
        with open(path, "rb") as f:
            f.read(16)
    except OSError as error:
        return errno.errorcode.get(error.errno)
    return None


@native_only("links the profile to files of Linux's /proc")
class ProfileThatOpensButCannotBeRead(harness.TreeTest):
    """A profile that opens but whose reading fails is told with the
    system's reason, by the run, --check and vornakel-ini get, and never as
    a profile without its entries."""

    # The process's own memory at address 0 is never mapped (EIO); the
    # security label of a process is unreadable without a security module
    # (EINVAL).
    FILES = ["/proc/self/mem", "/proc/self/attr/current"]

    def test_the_reason_is_named(self):
        self.tree.standard_setup()
        profile = self.tree.path("prog", "SFBBS.INI")
        ini = harness.program_path("vornakel-ini")
        for target in self.FILES:
            error = read_error_of(target)
            with self.subTest(target=target):
                if error is None:
                    self.skipTest("%s can be read here" % target)
                os.remove(profile)
                os.symlink(target, profile)
                told = (b"profile cannot be read: " + profile.encode() +
                        b": " + harness.reason_text(error) + b"\n")
                run = self.tree.run("/N:1")
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertEqual(run.stderr, told)
                self.assertIn(b"Could not open OR error processing ",
                              run.stdout)
                self.assertEqual(self.tree.read("c/FD/LASTCALL.FD"), b"")

                check = self.tree.run("--check", "/N:1")
                self.assertEqual(check.returncode, 2, check.stdout)
                self.assertIn(told, check.stdout)
                self.assertNotIn(b"FD_DIR", check.stdout)
                self.assertNotIn(b"warning", check.stdout)

                got = self.tree.run("get", profile, "VORN_AKEL", "FD_DIR",
                                    program=ini)
                self.assertEqual((got.returncode, got.stdout), (1, b""))
                self.assertEqual(got.stderr, b"vornakel-ini: cannot read " +
                                 profile.encode() + b": " +
                                 harness.reason_text(error) + b"\n")


@native_only("needs SIGPIPE and SIGXFSZ, signals that Windows programs "
             "lack")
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


class FirstRunsAtOnce(harness.TreeTest):
    def test_the_header_is_always_the_first_line(self):
        self.tree.standard_setup()
        log = self.tree.path("prog", "VORNAKEL.LOG")
        for round_number in range(30):
            with self.subTest(round=round_number):
                if os.path.exists(log):
                    os.remove(log)
                runs = [subprocess.Popen(
                    harness.RUNNER + [self.tree.program, "/N:1"],
                    cwd=self.tree.prog, env=self.tree.env(),
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL) for _ in range(8)]
                for run in runs:
                    self.assertEqual(run.wait(timeout=60), 0)
                lines = normalise_log(self.tree.log()).split(b"\r\n")
                self.assertEqual(lines[0], HEADER)
                self.assertEqual(lines.count(HEADER), 1)
                self.assertEqual(
                    lines.count(b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy"),
                    8)
        # No temporary file is left beside the log.
        self.assertEqual(sorted(os.listdir(self.tree.prog)), sorted(
            [os.path.basename(self.tree.program), "SFBBS.INI",
             "VORNAKEL.LOG"]))


class CallerBytes(harness.TreeTest):
    def test_control_bytes_are_escaped_in_the_log_only(self):
        name = "\x1b[2J\x07J\x9aRGEN"
        city = "\x1b]0;X\x07"
        self.tree.standard_setup(doors=harness.door_lines(name=name,
                                                          city=city))
        result = self.tree.run("/N:1")
        self.assertEqual(result.returncode, 0, result.stderr)
        log = self.tree.log()
        self.assertIn(b">      User Name: \\x1B[2J\\x07J\x9aRGEN\r\n", log)
        self.assertIn(b">           From: \\x1B]0;X\\x07\r\n", log)
        self.assertNotIn(b"\x1b", log)
        self.assertNotIn(b"\x07", log)
        fields = record_fields(self.tree.read("c/FD/LASTCALL.FD"))
        self.assertEqual(fields["name"], name.encode("latin-1"))
        self.assertEqual(fields["city"], city.encode("latin-1"))

    @native_only("needs a pseudo-terminal of this host")
    @harness.needs(harness.pseudo_terminal_missing)
    def test_c1_bytes_on_a_raw_terminal(self):
        # A terminal whose output is not translated to UTF-8 takes 0x80 to
        # 0x9F as controls: vornakel-lastcall shows them escaped there, and
        # raw when piped.
        self.tree.standard_setup(doors=harness.door_lines(name="A\x9bB\x9a"))
        self.assertEqual(self.tree.run("/N:1").returncode, 0)
        lastcall = harness.program_path("vornakel-lastcall")
        status, shown = self.tree.run_on_terminal(
            [lastcall, "C:\\FD\\LASTCALL.FD"], "C")
        self.assertEqual(status, 0)
        self.assertIn(b"User name:      A\\x9BB\\x9A\n", shown)
        piped = self.tree.run("C:\\FD\\LASTCALL.FD", program=lastcall)
        self.assertIn(b"User name:      A\x9bB\x9a\n", piped.stdout)


@native_only("traces the program's system calls, which under Wine are "
             "Wine's own")
@harness.needs(harness.tracer_missing)
class Devices(harness.TreeTest):
    def test_a_device_as_lastcall_is_never_opened(self):
        self.tree.standard_setup(lastcall=LASTCALL)
        lastcall = self.tree.path("c", "FD", "LASTCALL.FD")
        os.remove(lastcall)
        os.symlink("/dev/ptmx", lastcall)
        trace = self.tree.path("trace")
        # The sanitizers' leak check cannot work under a tracer.
        env = {"ASAN_OPTIONS": "detect_leaks=0"} if harness.SANITIZED else None
        result = subprocess.run(
            ["strace", "-f", "-e", "trace=open,openat", "-o", trace,
             self.tree.program, "/N:1"], cwd=self.tree.prog,
            env=self.tree.env(env), stdin=subprocess.DEVNULL,
            capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(b"Could not open LASTCALL.FD\n", result.stdout)
        with open(trace, "rb") as f:
            opens = [line for line in f.read().splitlines()
                     if b"LASTCALL.FD" in line or b"ptmx" in line]
        self.assertEqual(opens, [], b"\n".join(opens))
        self.assertIn(b"LASTCALL.FD must be a regular file", result.stderr)


if __name__ == "__main__":
    unittest.main()
