"""A BBS tree under a folder named in any script (Cyrillic, Japanese, a
character beyond the first 65536): the run and its three companions find
and write every file there, given by the drive mapping or by a host path on
the command line, with the same bytes as under a plain name; under Windows
a name that no Windows file can have is told as such."""

import os
import shutil
import unittest

import harness

# (No blank: a /C: value ends at its first one.)
FOLDERS = ["Дом", "日本", "BBS\U0001F3E0"]

LOG_LINES = [b"VORNAKEL INI File: ", b"User Name: JANE DOE",
             b"From: SPRINGFIELD", b"LASTCALL.FD updated successfully"]


def under(folder, program="vornakel"):
    """A BbsTree whose prog/ and c/ lie in a folder named `folder`."""
    tree = harness.BbsTree(program)
    inner = os.path.join(tree.root, folder)
    os.makedirs(inner)
    for name in ("prog", "c"):
        os.rename(tree.path(name), os.path.join(inner, name))
    tree.root = inner
    tree.prog = os.path.join(inner, "prog")
    tree.drive_c = os.path.join(inner, "c")
    tree.program = os.path.join(tree.prog, os.path.basename(tree.program))
    return tree


def host(*parts):
    """The host path of `parts` as the programs write it, in UTF-8."""
    return harness.host_path(os.path.join(*parts)).encode()


class FolderNames(unittest.TestCase):
    def setUp(self):
        if not harness.BIN_DIR:
            self.fail("VORNAKEL_BIN_DIR is not set")

    def in_each_folder(self, check):
        """Calls `check` with a fresh tree under each folder name, each a
        subtest of its own."""
        for folder in FOLDERS:
            with self.subTest(folder=folder):
                tree = under(folder)
                try:
                    tree.standard_setup()
                    check(tree)
                finally:
                    shutil.rmtree(os.path.dirname(tree.root),
                                  ignore_errors=True)

    def assert_done(self, result, out=None):
        self.assertEqual((result.returncode, result.stderr), (0, b""),
                         result.stdout)
        if out is not None:
            self.assertEqual(result.stdout, out)

    def test_the_run_records_the_call(self):
        def check(tree):
            self.assert_done(tree.run("/N:1"))
            record = tree.read("c/FD/LASTCALL.FD")
            self.assertEqual(record[:9], b"\x08JANE DOE")
            log = tree.log()
            # The profile's path as the log shows every path, upper-cased
            # in its ASCII letters only.
            profile = host(tree.prog, "SFBBS.INI").upper()
            self.assertIn(b"VORNAKEL INI File: " + profile + b"\r\n", log)
            for line in LOG_LINES:
                self.assertIn(line, log)
        self.in_each_folder(check)

    def test_a_profile_named_on_the_command_line(self):
        def check(tree):
            os.rename(tree.path("prog", "SFBBS.INI"),
                      tree.path("c", "SF", "ALT.INI"))
            self.assert_done(tree.run("/N:1", "/C:" + harness.host_path(
                tree.path("c", "SF", "ALT.INI"))))
            self.assertIn(b"VORNAKEL INI File: " +
                          host(tree.drive_c, "SF", "ALT.INI").upper() +
                          b"\r\n", tree.log())
            self.assertEqual(tree.read("c/FD/LASTCALL.FD")[:9],
                             b"\x08JANE DOE")
            # The dry run finds the same files.
            check = tree.run("--check", "/N:1", "/C:" + harness.host_path(
                tree.path("c", "SF", "ALT.INI")))
            self.assertEqual((check.returncode, check.stderr), (0, b""))
            self.assertIn(host(tree.drive_c, "FD", "LASTCALL.FD"),
                          check.stdout)
        self.in_each_folder(check)

    def test_vornakel_ini_reads_and_sets_the_profile(self):
        def check(tree):
            profile = harness.host_path(tree.path("prog", "SFBBS.INI"))
            ini = harness.program_path("vornakel-ini")
            got = tree.run("get", profile, "VORN_AKEL", "FD_DIR", program=ini)
            self.assert_done(got, b"C:\\FD\n")
            folder = os.path.basename(tree.root)
            self.assert_done(tree.run("set", profile, "BBS_INFO", "SYSOP",
                                      folder, program=ini))
            self.assertIn(b"\r\nSYSOP=" + folder.encode() + b"\r\n",
                          tree.read("prog/SFBBS.INI"))
            self.assert_done(tree.run("get", profile, "BBS_INFO", "SYSOP",
                                      program=ini), folder.encode() + b"\n")
            self.assertEqual(sorted(os.listdir(tree.prog)),
                             sorted([".SFBBS.INI.lock", "SFBBS.INI",
                                     os.path.basename(tree.program)]))
        self.in_each_folder(check)

    def test_vornakel_lastcall_shows_the_record(self):
        def check(tree):
            self.assert_done(tree.run("/N:1"))
            lastcall = harness.program_path("vornakel-lastcall")
            by_drive = tree.run("C:\\FD\\LASTCALL.FD", program=lastcall)
            self.assert_done(by_drive)
            self.assertTrue(by_drive.stdout.startswith(
                b"User name:      JANE DOE\n"), by_drive.stdout)
            by_host = tree.run(harness.host_path(
                tree.path("c", "FD", "LASTCALL.FD")), program=lastcall)
            self.assert_done(by_host, by_drive.stdout)
        self.in_each_folder(check)

    def test_vornakel_callers_lists_the_log_and_writes_the_bulletin(self):
        def check(tree):
            self.assert_done(tree.run("/N:1"))
            callers = harness.program_path("vornakel-callers")
            log = harness.host_path(tree.path("prog", "VORNAKEL.LOG"))
            listed = tree.run("--format", "ansi", log, program=callers)
            self.assert_done(listed)
            self.assertIn(b"JANE DOE", listed.stdout)
            bulletin = "C:\\SF\\" + os.path.basename(tree.root) + ".ANS"
            self.assert_done(tree.run("--format", "ansi", "--output",
                                      bulletin, log, program=callers), b"")
            self.assertEqual(
                tree.read("c/SF/" + os.path.basename(tree.root) + ".ANS"),
                listed.stdout)
            # Made anew over the one there, by the rename.
            self.assert_done(tree.run("--format", "ansi", "--output",
                                      bulletin, log, program=callers), b"")
            self.assertEqual(sorted(os.listdir(tree.path("c", "SF"))),
                             sorted(["." + os.path.basename(tree.root) +
                                     ".ANS.lock", "SFDOORS.DAT",
                                     os.path.basename(tree.root) + ".ANS"]))
        self.in_each_folder(check)


@unittest.skipIf(not harness.RUNNER, "a Linux name is any bytes; only "
                 "Windows names must be Unicode text")
class UnrepresentableNames(harness.TreeTest):
    def test_a_name_that_is_no_utf8_text_is_told_as_such(self):
        # Code page 437's U with diaeresis, as a DOS program writes it.
        self.tree.standard_setup(fd_dir="F\x9aR")
        result = self.tree.run("/N:1")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(
            result.stderr,
            b"LASTCALL.FD cannot be opened: " + host(self.tree.drive_c) +
            b"\\F\x9aR: the name is not UTF-8 text, so no Windows file can "
            b"have it: check FD_DIR=C:\\F\x9aR\\ in [VORN_AKEL] of " +
            host(self.tree.prog, "SFBBS.INI") + b"\n")


if __name__ == "__main__":
    unittest.main()
