"""What the sysop is told when a setup is wrong: one line on standard error
for each failure, naming the host path as it is on disk and the system's
reason; warnings for a setup that runs but is likely wrong; the dry run
`--check`, which writes nothing; and --help and --version of all three
programs. Standard output and the log keep their bytes."""

import os
import shutil
import subprocess
import unittest

import harness
from harness import TERMINATING, log_block, normalise_log
from test_run import BANNER, HEADER, LOADING, begin_lines, success_lines

LASTCALL = bytes(range(100))
END = b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy"


class DiagnosticsTest(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.tree.standard_setup(lastcall=LASTCALL)
        self.ini = self.tree.beside_program("SFBBS.INI")

    def host(self, *names):
        return harness.host_path(self.tree.path(*names)).encode()


def remove_fd_folder(tree):
    shutil.rmtree(tree.path("c", "FD"))


def remove_lastcall(tree):
    os.remove(tree.path("c", "FD", "LASTCALL.FD"))


def lastcall_directory(tree):
    remove_lastcall(tree)
    os.mkdir(tree.path("c", "FD", "LASTCALL.FD"))


def remove_door_file(tree):
    os.remove(tree.path("c", "SF", "SFDOORS.DAT"))


def profile_without_fd_dir(tree):
    tree.write("prog/SFBBS.INI", ["[NODE_1]", "ROOT_DIR1=C:\\SF", "",
                                  "[VORN_AKEL]", "OTHER=1", ""])


def profile_with_lower_case_section(tree):
    tree.write("prog/SFBBS.INI", ["[NODE_1]", "ROOT_DIR1=C:\\SF", "",
                                  "[vorn_akel]", "FD_DIR=C:\\FD", ""])


def unwritable_lastcall(tree):
    # As root the run drops to "nobody", for whom the file (root's, 0644)
    # is read-only; as anyone else the file is made read-only.
    os.chmod(tree.root, 0o755)
    os.chmod(tree.prog, 0o777)
    if os.geteuid() != 0:
        os.chmod(tree.path("c", "FD", "LASTCALL.FD"), 0o444)


LASTCALL_STOP = (BANNER + LOADING + b"Could not open LASTCALL.FD\n" +
                 TERMINATING)
DOORS_STOP = BANNER + LOADING + TERMINATING

# name, how the tree is spoiled, stdout, the log's last lines, the host path
# that standard error must name, the reason it must give
FAILURES = [
    ("missing FD folder", remove_fd_folder, LASTCALL_STOP,
     [b"hh:mm:ss ! Could not open LASTCALL.FD", END], ("c", "FD"),
     b"No such file or directory"),
    ("missing LASTCALL.FD", remove_lastcall, LASTCALL_STOP,
     [b"hh:mm:ss ! Could not open LASTCALL.FD", END],
     ("c", "FD", "LASTCALL.FD"), b"No such file or directory"),
    ("a directory as LASTCALL.FD", lastcall_directory, LASTCALL_STOP,
     [b"hh:mm:ss ! Could not open LASTCALL.FD", END],
     ("c", "FD", "LASTCALL.FD"), b"Is a directory"),
    ("missing SFDOORS.DAT", remove_door_file, DOORS_STOP,
     [b"hh:mm:ss ! Could not open SFDOORS.DAT", END],
     ("c", "SF", "SFDOORS.DAT"), b"No such file or directory"),
    ("missing FD_DIR", profile_without_fd_dir, None, None,
     ("prog", "SFBBS.INI"), b"FD_DIR is not set in [VORN_AKEL]"),
    ("[vorn_akel] for [VORN_AKEL]", profile_with_lower_case_section, None,
     None, ("prog", "SFBBS.INI"), b"has [vorn_akel] but not [VORN_AKEL]"),
]


class Failures(DiagnosticsTest):
    def configuration_stop(self):
        return (BANNER + LOADING + b"Could not open OR error processing " +
                self.ini + b"\n" + TERMINATING,
                [b"hh:mm:ss ! FD_DIR not defined in " + self.ini,
                 b"hh:mm:ss ! Could not open OR error processing " + self.ini])

    def test_each_failure_names_the_host_path_and_the_reason(self):
        cases = FAILURES + [
            ("unwritable LASTCALL.FD", unwritable_lastcall, LASTCALL_STOP,
             [b"hh:mm:ss ! Could not open LASTCALL.FD", END],
             ("c", "FD", "LASTCALL.FD"), b"Permission denied"),
        ]
        for name, spoil, stdout, last_lines, where, reason in cases:
            with self.subTest(name):
                self.tree.cleanup()
                self.setUp()
                spoil(self.tree)
                as_nobody = (spoil is unwritable_lastcall and
                             os.geteuid() == 0)
                if as_nobody and harness.second_user_missing():
                    self.skipTest(harness.second_user_missing())
                if as_nobody and harness.RUNNER:
                    self.skipTest("a Wine prefix serves its own user only, "
                                  "and the superuser writes read-only files")
                result = subprocess.run(
                    harness.RUNNER + [self.tree.program], cwd=self.tree.prog,
                    env=self.tree.env(), stdin=subprocess.DEVNULL,
                    capture_output=True, timeout=30,
                    preexec_fn=harness.become_nobody if as_nobody else None)
                if stdout is None:
                    stdout, last_lines = self.configuration_stop()
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, stdout)
                log = normalise_log(self.tree.log())
                self.assertTrue(log.endswith(log_block(*last_lines)), log)
                self.assertTrue(log.startswith(log_block(
                    HEADER, *begin_lines(self.ini, custom=False))), log)
                lines = [line for line in result.stderr.splitlines()
                         if not line.startswith(b"warning: ")]
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(self.host(*where), lines[0])
                self.assertIn(reason, lines[0])


# Only a Windows program can keep others out of a file it has open.
@unittest.skipIf(not harness.RUNNER, "files of this host have no sharing "
                 "modes, so no program can keep others out of one")
class HeldByAnotherProgram(DiagnosticsTest):
    """LASTCALL.FD held open with no sharing by another program, as a
    mailer that is still running keeps it: the run and the dry run say so,
    not that permissions are wrong, and the next run once it let go is
    fine."""

    def test_the_run_and_the_dry_run_name_the_other_program(self):
        lastcall = self.tree.path("c", "FD", "LASTCALL.FD")
        holder = subprocess.Popen(
            harness.RUNNER + [harness.program_path("hold_file"),
                              harness.host_path(lastcall)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline(), b"held\n")
            told = (b"LASTCALL.FD cannot be opened: " + self.host(
                "c", "FD", "LASTCALL.FD") + b": Device or resource busy: "
                b"another program has it open (the mailer still running?): "
                b"run vornakel once it has let go of it")
            run = self.tree.run()
            self.assertEqual((run.returncode, run.stdout, run.stderr),
                             (2, LASTCALL_STOP, told + b"\n"))
            check = self.tree.run("--check")
            self.assertEqual((check.returncode, check.stderr), (2, b""))
            self.assertIn(told + b"\n", check.stdout)
            self.assertTrue(check.stdout.endswith(
                b"result: a run would stop: LASTCALL.FD cannot be opened\n"),
                check.stdout)
        finally:
            holder.stdin.close()
            holder.wait(timeout=30)
        self.assertEqual(holder.returncode, 0)
        self.assertEqual(self.tree.read("c/FD/LASTCALL.FD"), LASTCALL)
        run = self.tree.run()
        self.assertEqual((run.returncode, run.stderr), (0, b""))


class Warnings(DiagnosticsTest):
    def test_a_correct_setup_says_nothing(self):
        result = self.tree.run("/N:1")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")

    def test_likely_mistakes_are_warned_about(self):
        # Each case has a fresh tree: INI and DOORS stand for its profile
        # and its door file.
        ini, doors = b"INI", b"DOORS"
        cases = [
            ("node without a section", ["[VORN_AKEL]", "FD_DIR=C:\\FD"],
             None, ("/N:2",),
             ini + b" has no section [NODE_2]: node 2 uses the defaults"),
            ("ignored argument", None, None, ("/Q",),
             b"argument /Q ignored: vornakel takes /N:node and /C:path"),
            ("section in another case",
             ["[node_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]",
              "FD_DIR=C:\\FD"], None, (),
             ini + b" has [node_1] but not [NODE_1]"),
            ("blanks around a directory",
             ["[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]",
              "FD_DIR=C:\\FD "], None, (),
             b"FD_DIR in [VORN_AKEL] of " + ini + b" is \"C:\\FD \""),
            ("short door file", None, harness.door_lines()[:10], (),
             doors + b" holds 10 lines, a door file has 32"),
            # A Ctrl-Z on a line of its own is one line of a door file.
            ("door file of one line", None, b"\x1a", (),
             doors + b" holds 1 line, a door file has 32"),
            ("door file of another node", None, harness.door_lines(node="3"),
             (), doors + b" is for node 3 (line 24), but the run is for "
             b"node 1"),
        ]
        for name, profile, doors_lines, args, warning in cases:
            with self.subTest(name):
                self.tree.cleanup()
                self.setUp()
                if profile is not None:
                    self.tree.write("prog/SFBBS.INI", profile)
                if doors_lines is not None:
                    self.tree.write("c/SF/SFDOORS.DAT", doors_lines)
                if name == "blanks around a directory":
                    os.mkdir(self.tree.path("c", "FD "))
                    self.tree.write("c/FD /LASTCALL.FD", b"")
                result = self.tree.run(*args)
                lines = result.stderr.splitlines()
                warning = warning.replace(
                    b"INI", self.host("prog", "SFBBS.INI"), 1).replace(
                    b"DOORS", self.host("c", "SF", "SFDOORS.DAT"), 1)
                self.assertIn(b"warning: " + warning,
                              [line[:len(warning) + 9] for line in lines],
                              result.stderr)
                self.assertTrue(all(line.startswith(b"warning: ")
                                    for line in lines), result.stderr)
                # A warning changes neither the outcome nor the bytes.
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, BANNER + LOADING +
                                 b"LASTCALL.FD updated successfully\n" +
                                 TERMINATING)


class DryRun(DiagnosticsTest):
    def check(self, *args):
        before = harness.snapshot(self.tree.root)
        result = self.tree.run("--check", *args)
        self.assertEqual(harness.snapshot(self.tree.root), before,
                         "the dry run changed the tree")
        self.assertFalse(os.path.exists(self.tree.path("prog",
                                                       "VORNAKEL.LOG")))
        return result

    def test_a_correct_tree(self):
        result = self.check("/N:1")
        self.assertEqual(result.returncode, 0, result.stdout)
        out = result.stdout
        self.assertIn(b"profile: " + self.ini + b" (beside the program) -> " +
                      self.host("prog", "SFBBS.INI") + b" (found)\n", out)
        self.assertIn(b"node: 1 (from /N:), section [NODE_1] found\n", out)
        self.assertIn(b"ROOT_DIR1: C:\\SF\\ (from [NODE_1]) -> " +
                      self.host("c", "SF", "SFDOORS.DAT") + b"\n", out)
        self.assertIn(b"caller: JANE DOE, from SPRINGFIELD, user number 12, "
                      b"node 1\n", out)
        self.assertIn(b"FD_DIR: C:\\FD\\ (from [VORN_AKEL]) -> " +
                      self.host("c", "FD", "LASTCALL.FD") +
                      b" (exists, writable, 100 bytes)\n", out)
        self.assertIn(b"log: " + self.tree.beside_program("VORNAKEL.LOG") +
                      b" -> would be created in " + self.host("prog"), out)
        self.assertTrue(out.endswith(
            b"result: a run would write the record\n"), out)
        self.assertEqual(result.stderr, b"")

    def test_what_the_record_holds_now(self):
        # A LASTCALL.FD shorter than a record is no stop: the run writes
        # the whole record into it. Empty, as FrontDoor creates it, it holds
        # no caller yet, as all zero bytes do.
        cases = [
            (b"", b"0 bytes", b"no caller recorded yet"),
            (b"\0", b"1 byte",
             b"holds only 1 byte, a last-call record needs 84 bytes"),
            (bytes(84), b"84 bytes", b"no caller recorded yet"),
        ]
        for lastcall, size, record_now in cases:
            with self.subTest(size=size):
                self.tree.write("c/FD/LASTCALL.FD", lastcall)
                result = self.check("/N:1")
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(result.stderr, b"")
                self.assertIn(b" (exists, writable, " + size + b")\n"
                              b"record now: " + record_now + b"\n",
                              result.stdout)
                self.assertTrue(result.stdout.endswith(
                    b"result: a run would write the record\n"), result.stdout)

        self.assertEqual(self.tree.run("/N:1").returncode, 0)
        result = self.tree.run("--check", "/N:1")
        self.assertRegex(result.stdout,
                         rb"\nrecord now: JANE DOE, from SPRINGFIELD, user "
                         rb"number 12, node 1, called [^\n]+\n")

    def test_the_first_stop_of_a_real_run_is_the_one_given(self):
        # A long SFPATH stops a run before anything else, so it is the
        # reason given even with the door file missing too.
        remove_door_file(self.tree)
        before = harness.snapshot(self.tree.root)
        result = self.tree.run("--check", env={"SFPATH": "S" * 63})
        self.assertEqual(harness.snapshot(self.tree.root), before)
        self.assertEqual(result.returncode, 2)
        self.assertTrue(result.stdout.endswith(
            b"result: a run would stop: SFPATH variable too long - 62 "
            b"character max\n"), result.stdout)

    def test_each_failing_tree(self):
        for name, spoil, _, _, where, reason in FAILURES:
            with self.subTest(name):
                self.tree.cleanup()
                self.setUp()
                spoil(self.tree)
                result = self.check()
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertIn(self.host(*where), result.stdout)
                self.assertIn(reason, result.stdout)
                self.assertIn(b"\nresult: a run would stop: ", result.stdout)


class HelpAndVersion(harness.TreeTest):
    def test_all_three_programs(self):
        for program in ("vornakel", "vornakel-ini", "vornakel-lastcall"):
            for option in ("--help", "--version") + (
                    ("-h",) if program != "vornakel" else ()):
                with self.subTest(program=program, option=option):
                    before = harness.snapshot(self.tree.root)
                    result = self.tree.run(
                        option, program=harness.program_path(program))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, b"")
                    if option == "--version":
                        self.assertEqual(result.stdout,
                                         program.encode() + b" 1.0.0\n")
                    else:
                        self.assertTrue(result.stdout.startswith(
                            b"usage: " + program.encode() + b" "),
                            result.stdout)
                    self.assertEqual(harness.snapshot(self.tree.root), before)

    def test_misuse_is_one_line_and_a_pointer_to_help(self):
        for program, args in (("vornakel-ini", ["put"]),
                              ("vornakel-lastcall", ["--jsn"])):
            with self.subTest(program):
                result = self.tree.run(*args,
                                       program=harness.program_path(program))
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.count(b"\n"), 1)
                self.assertTrue(result.stderr.endswith(b"(try --help)\n"))


if __name__ == "__main__":
    unittest.main()
