"""The slips a sysop makes setting up a node: none of them ends in a record
written in silence, and each is told in words that say what to fix."""

import os
import shutil
import subprocess
import unittest

import harness
from harness import door_lines, dos, log_block, normalise_log
from test_run import begin_lines, record_fields, success_lines

DOOR_SYS = dos("COM1:", "28800", "8", "N", "1", "Y", "Y", "Y", "Y",
               "JANE DOE", "SPRINGFIELD", *["x"] * 41)
DORINFO = dos("TEST BBS", "SYSOP", "SMITH", "COM1", "28800 BAUD,N,8,1", "0",
              "JANE", "DOE", "SPRINGFIELD", "1", "10", "60", "-1")
NAME_AS_NUMBER = dos("12", "28800", *["1"] * 30)


class Slips(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.tree.standard_setup()
        self.lastcall = self.tree.path("c", "FD", "LASTCALL.FD")

    def profile(self, *lines):
        self.tree.write("prog/SFBBS.INI", list(lines))

    def untouched(self, run):
        """Runs `run` and checks that it changed nothing in the tree."""
        before = harness.snapshot(self.tree.root)
        result = run()
        self.assertEqual(harness.snapshot(self.tree.root), before)
        return result


class HelpAnywhere(Slips):
    def test_help_and_version_in_any_spelling_and_place(self):
        cases = [
            (["/?"], b"usage: vornakel "),
            (["-h"], b"usage: vornakel "),
            (["--help"], b"usage: vornakel "),
            (["/N:1", "--help"], b"usage: vornakel "),
            (["/N:1", "/?", "/C:X.INI"], b"usage: vornakel "),
            (["--version", "-h"], b"usage: vornakel "),
            (["/N:1", "--version"], b"vornakel 1.0.0\n"),
        ]
        for args, start in cases:
            with self.subTest(args=args):
                result = self.untouched(lambda: self.tree.run(*args))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith(start),
                                result.stdout)
                self.assertEqual(result.stderr, b"")

    def test_the_dry_run_in_any_place(self):
        for args in (["/N:1", "--check"], ["--check", "/N:1"],
                     ["/N:1", "--check", "/X"]):
            with self.subTest(args=args):
                result = self.untouched(lambda: self.tree.run(*args))
                self.assertIn(b"\nnode: 1 (from /N:), section [NODE_1] found\n",
                              result.stdout)
                self.assertIn(b"\nresult: a run would write the record",
                              result.stdout)
                self.assertFalse(os.path.exists(
                    self.tree.path("prog", "VORNAKEL.LOG")))


# A start through PATH is the shell's, and the Windows programs find
# themselves by their module path.
@harness.native_only("starts the program by name through PATH, as this "
                     "host's shell finds it")
class StartedThroughPath(Slips):
    def run_by_name(self, *args, bin_dir):
        env = self.tree.env({"PATH": bin_dir + os.pathsep + os.defpath})
        return subprocess.run(["vornakel"] + list(args), cwd=self.tree.root,
                              env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30)

    def installed(self):
        bin_dir = self.tree.path("usr", "bin")
        os.makedirs(bin_dir)
        shutil.copy2(self.tree.program, os.path.join(bin_dir, "vornakel"))
        return bin_dir

    def test_a_folder_without_a_profile_gets_nothing_created(self):
        bin_dir = self.installed()
        ini = self.tree.path("prog", "SFBBS.INI")
        for args in (["/N:1"], ["/N:1", "/C:" + ini]):
            with self.subTest(args=args):
                result = self.untouched(
                    lambda: self.run_by_name(*args, bin_dir=bin_dir))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(
                    result.stderr.decode(),
                    "vornakel was started by its name from %s/, which holds "
                    "no SFBBS.INI: it runs from the BBS folder, beside "
                    "SFBBS.INI, where it keeps its log; link it there and "
                    "start it by that path, e.g. ln -s %s/vornakel %s/SF/"
                    "vornakel\n" % (bin_dir, bin_dir, self.tree.drive_c))
        check = self.untouched(
            lambda: self.run_by_name("--check", bin_dir=bin_dir))
        self.assertEqual(check.returncode, 2)
        self.assertTrue(check.stdout.endswith(
            b"result: a run would stop: vornakel was started outside the BBS "
            b"folder\n"), check.stdout)

    def test_a_folder_with_its_profile_runs(self):
        bin_dir = self.installed()
        shutil.copy2(self.tree.path("prog", "SFBBS.INI"), bin_dir)
        result = self.run_by_name("/N:1", bin_dir=bin_dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.exists(os.path.join(bin_dir,
                                                    "VORNAKEL.LOG")))


class SwitchSlips(Slips):
    """Switches spelled as other systems spell them: the run goes on as the
    arguments say, as it always did, and standard error (the dry run's
    report) says what was likely meant."""

    def test_each_slip_gets_its_dos_spelling(self):
        help_hint = "ignored: help is /? or --help"
        # Arguments, the hint, the arguments the log calls invalid, the node.
        cases = [
            (["/N", "2"], "arguments /N 2: /N without a value selects node 0, "
             "and 2 is ignored: did you mean /N:2?", ["2"], 0),
            (["-n", "2"], "arguments -n 2 ignored: did you mean /N:2?",
             ["-n", "2"], 1),
            (["--node=2"], "argument --node=2 ignored: did you mean /N:2?",
             ["--node=2"], 1),
            (["-n 2"], "argument -n 2 ignored: did you mean /N:2?", ["-n 2"],
             1),
            (["/N:two"], '/N:two: "two" is not a node number, so node 0 is '
             "used: give the node in digits (/N:1 for node 1)", [], 0),
            (["-c", "ALT.INI"], "arguments -c ALT.INI ignored: did you mean "
             "/C:ALT.INI?", ["-c", "ALT.INI"], 1),
            (["/h"], "argument /h " + help_hint, ["/h"], 1),
            (["-?"], "argument -? " + help_hint, ["-?"], 1),
            (["/help"], "argument /help " + help_hint, ["/help"], 1),
            # Not a slip of another system: the switches vornakel takes.
            (["/X:7"], "argument /X ignored: vornakel takes /N:node and "
             "/C:path", ["/X"], 1),
        ]
        plain = self.tree.run("/N:1")
        self.assertEqual((plain.returncode, plain.stderr), (0, b""))
        os.remove(self.tree.path("prog", "VORNAKEL.LOG"))
        ini = self.tree.beside_program("SFBBS.INI")
        for args, hint, invalid, node in cases:
            with self.subTest(args=args):
                line = ("warning: " + hint + "\n").encode()
                result = self.tree.run(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                # The console and the log are a run's as they always were.
                self.assertEqual(result.stdout, plain.stdout)
                begin = begin_lines(ini, node=b"%3d" % node)
                self.assertEqual(normalise_log(self.tree.log()), log_block(
                    b"VORNAKEL Log File Started on mm/dd/yy at hh:mm:ss",
                    *begin[:2],
                    *[b"hh:mm:ss ! Invalid argument (%s) - ignored"
                      % a.encode() for a in invalid],
                    *begin[2:], *success_lines()))
                os.remove(self.tree.path("prog", "VORNAKEL.LOG"))
                # The hint comes first, once, and no argument it covers is
                # told again.
                self.assertTrue(result.stderr.startswith(line),
                                result.stderr)
                self.assertEqual(result.stderr.count(b"ignored"),
                                 line.count(b"ignored"), result.stderr)
                check = self.untouched(
                    lambda: self.tree.run("--check", *args))
                self.assertEqual(check.returncode, 1, check.stdout)
                self.assertIn(b"\n" + line, check.stdout)
                self.assertEqual(check.stderr, b"")

    def test_a_slip_is_told_when_the_profile_is_missing(self):
        # The slip is why SFBBS.INI beside the program was looked for.
        os.remove(self.tree.path("prog", "SFBBS.INI"))
        result = self.untouched(
            lambda: self.tree.run("--check", "-c", "ALT.INI"))
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertIn(b"\nwarning: arguments -c ALT.INI ignored: did you "
                      b"mean /C:ALT.INI?\n", result.stdout)


class RelativeNames(Slips):
    """A relative name that is not there names the folder it was looked
    in, in every program."""

    def test_a_missing_relative_name_says_where_it_was_looked_for(self):
        here = self.tree.path("c")
        place = " in %s (the current folder)" % harness.host_path(here)
        enoent = harness.reason_text("ENOENT").decode()
        cases = [
            ("vornakel", ["/C:SFBBS.INI"],
             "profile SFBBS.INI not found%s: check the path given with /C:"
             % place),
            ("vornakel-callers", ["VORNAKEL.LOG"],
             "vornakel-callers: VORNAKEL.LOG: cannot be read: VORNAKEL.LOG: "
             "%s%s" % (enoent, place)),
            ("vornakel-ini", ["get", "X.INI", "A", "B"],
             "vornakel-ini: cannot read X.INI: no such file%s" % place),
            ("vornakel-lastcall", ["X.FD"],
             "vornakel-lastcall: X.FD: no such file%s" % place),
        ]
        for program, args, line in cases:
            with self.subTest(program):
                program_path = (self.tree.program if program == "vornakel"
                                else harness.program_path(program))
                result = self.tree.run(*args, program=program_path, cwd=here)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(), line + "\n")
        # A name with its folder says nothing of the current one.
        absent = harness.host_path(self.tree.path("c", "X.FD"))
        result = self.tree.run(absent, cwd=here,
                               program=harness.program_path(
                                   "vornakel-lastcall"))
        self.assertEqual(result.returncode, 1)
        self.assertNotIn(b"current folder", result.stderr)


class NulInTheDoorFile(Slips):
    def test_the_line_of_a_nul_byte_is_told(self):
        door = harness.host_path(self.tree.path("c", "SF", "SFDOORS.DAT"))
        lines = door_lines()
        # Where the NUL stands, the lines read and the line it is on.
        cases = [
            ("at a line's start", dos(*lines[:15]) + b"\0" + dos(
                *lines[15:]), 15, 16, b"JANE DOE"),
            ("inside the name", dos("12") + b"JANE\0DOE\r\n" + dos(
                *lines[2:]), 2, 2, b"JANE"),
        ]
        for label, data, count, line, name in cases:
            with self.subTest(label):
                self.tree.write("c/SF/SFDOORS.DAT", data)
                warning = ("warning: %s holds %d lines, a door file has 32: a "
                           "NUL byte on line %d ends it, and the fields of "
                           "the lines after it are left empty\n"
                           % (door, count, line)).encode()
                result = self.tree.run("/N:1")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, warning)
                # Reading still stops at the NUL.
                fields = record_fields(self.tree.read("c/FD/LASTCALL.FD"))
                self.assertEqual((fields["name"], fields["city"]),
                                 (name, b""))
                check = self.untouched(lambda: self.tree.run("--check",
                                                             "/N:1"))
                self.assertIn(b"\n" + warning, check.stdout)


class ForeignDoorFiles(Slips):
    def test_shapes_that_cannot_be_an_sfdoors_dat(self):
        door = harness.host_path(self.tree.path("c", "SF", "SFDOORS.DAT"))
        cases = [
            ("DOOR.SYS", DOOR_SYS,
             'looks like a DOOR.SYS (line 1 is the serial port "COM1:")'),
            ("DORINFO1.DEF", DORINFO,
             'looks like a DORINFO1.DEF (13 lines, line 1 "TEST BBS" where '
             'the user number belongs)'),
            ("line 1 no number", dos("JANE DOE", *["1"] * 31),
             'is not an SFDOORS.DAT: line 1 is "JANE DOE", where the user '
             'number belongs'),
            ("line 2 a number", NAME_AS_NUMBER,
             'is not an SFDOORS.DAT: line 2 is the number "28800", where the '
             "caller's name belongs"),
        ]
        for name, data, shape in cases:
            with self.subTest(door=name):
                self.tree.write("c/SF/SFDOORS.DAT", data)
                warning = ("warning: %s %s: Spitfire writes SFDOORS.DAT (32 "
                           "lines, the user number first, then the name) for "
                           "each call; the record is written from this file "
                           "as it was read" % (door, shape)).encode()
                check = self.untouched(lambda: self.tree.run("--check",
                                                             "/N:1"))
                self.assertEqual(check.returncode, 1, check.stdout)
                self.assertIn(warning + b"\n", check.stdout)
                result = self.tree.run("/N:1")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(warning + b"\n", result.stderr)
                # The record format is the contract: what was read is
                # written.
                fields = record_fields(self.tree.read("c/FD/LASTCALL.FD"))
                self.assertEqual(fields["name"], data.split(b"\r\n")[1][:30])

    def test_a_real_door_file_is_not_suspected(self):
        result = self.tree.run("/N:1")
        self.assertEqual((result.returncode, result.stderr), (0, b""))


class DryRunAnswers(Slips):
    def check(self, *args):
        return self.untouched(lambda: self.tree.run("--check", *args))

    def test_exit_status_for_a_script(self):
        cases = [
            ("a healthy tree", None, ["/N:1"], 0),
            ("no section of the node", None, ["/N:2"], 1),
            ("another node's door file",
             lambda: self.tree.write("c/SF/SFDOORS.DAT",
                                     door_lines(node="3")), ["/N:1"], 1),
            ("a short door file",
             lambda: self.tree.write("c/SF/SFDOORS.DAT", dos("12", "JANE")),
             ["/N:1"], 1),
            ("no FD_DIR",
             lambda: self.profile("[NODE_1]", "ROOT_DIR1=C:\\SF", ""),
             ["/N:1"], 2),
            ("no LASTCALL.FD", lambda: os.remove(self.lastcall), ["/N:1"], 2),
        ]
        for name, spoil, args, status in cases:
            with self.subTest(name):
                self.tree.standard_setup()
                if spoil:
                    spoil()
                result = self.check(*args)
                self.assertEqual(result.returncode, status, result.stdout)
                last = result.stdout.splitlines()[-1]
                self.assertEqual(last.startswith(b"result: a run would stop"),
                                 status == 2, last)
                if status == 1:
                    self.assertRegex(last, rb"^result: a run would write the "
                                     rb"record, with \d+ warnings? above$")

    def test_each_value_says_where_it_came_from(self):
        cases = [
            (["[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]",
              "FD_DIR=C:\\FD", ""], "/N:1",
             b"ROOT_DIR1: C:\\SF\\ (from [NODE_1]) -> "),
            (["[NODE_1]", "OTHER=1", "", "[VORN_AKEL]", "FD_DIR=C:\\FD", ""],
             "/N:1",
             b"ROOT_DIR1: C:\\SF\\ (default: [NODE_1] has no ROOT_DIR1 "
             b"line) -> "),
            (["[VORN_AKEL]", "FD_DIR=C:\\FD", ""], "/N:2",
             b"ROOT_DIR2: C:\\SF\\ (default: no section [NODE_2]) -> "),
            (["[VORN_AKEL]", "OTHER=1", ""], "/N:1",
             b"FD_DIR: not set (default: [VORN_AKEL] has no FD_DIR line)"),
        ]
        for profile, node, line in cases:
            with self.subTest(line=line):
                self.profile(*profile)
                self.assertIn(b"\n" + line, self.check(node).stdout)
        self.assertIn(b"\nnode: 1 (default), ", self.check().stdout)

    def test_a_missing_profile_stops_the_report_there(self):
        os.remove(self.tree.path("prog", "SFBBS.INI"))
        result = self.check("/N:1")
        self.assertEqual(result.returncode, 2)
        out = result.stdout.decode()
        self.assertIn("profile SFBBS.INI not found in %s: create it there"
                      % harness.host_path(self.tree.prog), out)
        for later in ("ROOT_DIR1", "FD_DIR", "caller:", "node:"):
            self.assertNotIn(later, out)
        self.assertTrue(out.endswith(
            "result: a run would stop: Could not open OR error processing "
            "%s\n" % self.tree.beside_program("SFBBS.INI").decode()), out)


# The program must lie inside a mapped drive; the tree under Wine has its
# own drive letters.
class RootedWithoutDrive(Slips):
    def test_a_backslash_path_is_on_the_programs_drive(self):
        program = self.tree.path("c", "SF", "vornakel")
        shutil.copy2(self.tree.program, program)
        self.tree.write("c/SF/SFBBS.INI", ["[NODE_1]", "ROOT_DIR1=\\SF", "",
                                           "[VORN_AKEL]", "FD_DIR=\\FD", ""])
        result = self.tree.run("/N:1", program=program,
                               cwd=self.tree.path("c", "SF"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(record_fields(self.tree.read("c/FD/LASTCALL.FD"))
                         ["name"], b"JANE DOE")

    def test_without_such_a_drive_it_stays_a_host_path_and_says_so(self):
        self.profile("[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]",
                     "FD_DIR=\\NO_SUCH_FOLDER_HERE", "")
        result = self.tree.run("/N:1")
        self.assertEqual(result.returncode, 2)
        self.assertIn(
            b"warning: FD_DIR in [VORN_AKEL] of " +
            harness.host_path(self.tree.path("prog", "SFBBS.INI")).encode() +
            b" is \\NO_SUCH_FOLDER_HERE, which names no drive, and no "
            b"VORNAKEL_DRIVE_ variable maps a folder that holds the program: "
            b"it is taken as a path of this host; write the drive "
            b"(C:\\NO_SUCH_FOLDER_HERE) or map the drive\n", result.stderr)
        self.assertIn(b"LASTCALL.FD cannot be opened: /NO_SUCH_FOLDER_HERE",
                      result.stderr)


class Hints(Slips):
    def test_each_slip_is_named(self):
        ini_host = harness.host_path(self.tree.path("prog", "SFBBS.INI"))
        cases = [
            ("a key in another case",
             lambda: self.profile("[NODE_1]", "ROOT_DIR1=C:\\SF", "",
                                  "[VORN_AKEL]", "fd_dir=C:\\FD", ""),
             [], None,
             "warning: %s has fd_dir= in [VORN_AKEL] but not FD_DIR=: keys "
             "must match in letter case" % ini_host),
            ("a byte-order mark",
             lambda: self.tree.write(
                 "prog/SFBBS.INI", b"\xef\xbb\xbf" + dos(
                     "[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]",
                     "FD_DIR=C:\\FD", "")),
             ["/N:1"], None,
             "warning: %s starts with a UTF-8 byte-order mark, so a section "
             "on its first line is not found: save it without one (as plain "
             "DOS text)" % ini_host),
            ("a missing folder on a mapped drive",
             lambda: self.profile("[NODE_1]", "ROOT_DIR1=C:\\SF", "",
                                  "[VORN_AKEL]", "FD_DIR=C:\\NOPE", ""),
             ["/N:1"], None,
             "and that VORNAKEL_DRIVE_C names the folder that the DOS "
             "programs see as drive C:"),
            ("blanks around =",
             lambda: self.profile("[NODE_1]", "ROOT_DIR1=C:\\SF", "",
                                  "[VORN_AKEL]", "FD_DIR = C:\\FD", ""),
             ["/N:1"], None,
             'LASTCALL.FD cannot be opened: FD_DIR is " C:\\FD\\" in '
             "[VORN_AKEL] of %s, as read: with the blank it names no drive "
             "but a folder of this host; write the line without blanks "
             "around its =" % ini_host),
            ("a long SFPATH", None, ["/N:1"], {"SFPATH": "S" * 63},
             "SFPATH is 63 characters long and a run takes at most 62: "
             "shorten it (or unset it) in the script that starts vornakel; "
             "vornakel only checks its length"),
            ("a /C: value cut at a blank", None,
             ["/N:1", "/C:" + ini_host + " COPY.INI"], None,
             'warning: the /C: value ends at its first blank, so "COPY.INI" '
             "after it is not part of the profile's name: name a profile "
             "whose path holds no blank"),
        ]
        for name, spoil, args, env, hint in cases:
            with self.subTest(name):
                self.tree.standard_setup()
                if spoil:
                    spoil()
                result = self.tree.run(*args, env=env)
                self.assertIn(hint.encode(), result.stderr)
                self.assertEqual(result.stderr.count(hint.encode()), 1)

    def test_a_relative_drive_folder(self):
        # Relative to the folder the run starts in, prog/.
        result = self.tree.run("/N:1", env={"VORNAKEL_DRIVE_C": "../c"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(
            result.stderr,
            b"warning: VORNAKEL_DRIVE_C=../c is a relative folder, found from "
            b"whatever folder vornakel is started in: give the full path\n")

    def test_a_section_in_another_case_is_told_once(self):
        self.profile("[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[vorn_akel]",
                     "FD_DIR=C:\\FD", "")
        result = self.tree.run("/N:1")
        self.assertEqual(result.returncode, 2)
        lines = [line for line in result.stderr.splitlines()
                 if b"[vorn_akel]" in line]
        self.assertEqual(len(lines), 1, result.stderr)


if __name__ == "__main__":
    unittest.main()
