"""The program's own folder, where it reads SFBBS.INI and writes
VORNAKEL.LOG: the folder of the path it was started by (a symbolic link to
the program stands for its own folder); started by its bare name, the
folder of the PATH entry where the shell found it, so a start by name and a
start by that path agree."""

import os
import subprocess
import unittest

import harness
from harness import log_block, normalise_log
from test_run import HEADER, begin_lines, record_fields, success_lines


@harness.native_only("needs symbolic links to the program and "
                     "/proc/self/exe of this host")
class OwnPlace(harness.TreeTest):
    """prog/ holds the real program file; the BBS tree on drive C: links to
    it from c/SF/vornakel, as a sysop links the installed program."""

    def setUp(self):
        super().setUp()
        self.write_profile("c/SF/SFBBS.INI")
        self.tree.write("c/SF/SFDOORS.DAT", harness.door_lines())
        self.tree.write("c/FD/LASTCALL.FD", b"")
        self.link = self.tree.path("c/SF/vornakel")
        os.symlink(self.tree.program, self.link)

    def write_profile(self, relative):
        self.tree.write(relative, ["[NODE_1]", "ROOT_DIR1=C:\\SF", "",
                                   "[VORN_AKEL]", "FD_DIR=C:\\FD", ""])

    def run_as(self, argv0, cwd, env=None):
        """Runs the program with `argv0` as the name it was started by, the
        way a shell passes the command word."""
        return subprocess.run([argv0, "/N:1"], executable=self.tree.program,
                              cwd=cwd, env=self.tree.env(env),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60)

    def assert_ran_in(self, result, folder, named=None):
        """The run succeeded with the profile and a new log in `folder`,
        which the run names as `named` (by default its real path)."""
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stderr, b"")
        ini = os.path.join(named or os.path.realpath(folder),
                           "SFBBS.INI").upper()
        log = os.path.join(folder, "VORNAKEL.LOG")
        with open(log, "rb") as f:
            data = f.read()
        os.remove(log)  # the next case starts a new one
        self.assertEqual(normalise_log(data), log_block(
            HEADER, *begin_lines(ini.encode()), *success_lines()))

    def test_started_by_a_path_through_a_link_uses_the_links_folder(self):
        sf = self.tree.path("c/SF")
        # A link to the BBS tree's folder, so the start path holds a link
        # before its last part as well.
        os.symlink(self.tree.drive_c, self.tree.path("bbs"))
        # The folder is named as the start path gives it, below the current
        # folder; only a path with ".." in it is resolved.
        cases = [
            ("absolute", self.link, self.tree.root, None),
            ("from its folder", "./vornakel", sf, None),
            ("from above", "SF/vornakel", self.tree.drive_c, None),
            ("through a parent", "../SF/vornakel", self.tree.path("c/FD"),
             None),
            ("through a linked folder", "bbs/SF/vornakel", self.tree.root,
             os.path.join(os.path.realpath(self.tree.root), "bbs", "SF")),
        ]
        for label, argv0, cwd, named in cases:
            with self.subTest(label):
                result = subprocess.run(
                    ["sh", "-c", 'exec "$0" /N:1', argv0], cwd=cwd,
                    env=self.tree.env(), stdin=subprocess.DEVNULL,
                    capture_output=True, timeout=60)
                self.assert_ran_in(result, sf, named)
                # Nothing lands beside the real file or anywhere else.
                self.assertEqual(os.listdir(self.tree.prog), ["vornakel"])
                self.assertEqual(sorted(os.listdir(self.tree.root)),
                                 ["bbs", "c", "prog"])
                self.assertEqual(sorted(os.listdir(self.tree.drive_c)),
                                 ["FD", "SF"])
                self.assertEqual(os.listdir(self.tree.path("c/FD")),
                                 ["LASTCALL.FD"])

    def test_started_by_name_runs_where_path_found_it(self):
        # The README's own link, to the build's program itself.
        os.remove(self.link)
        os.symlink(harness.program_path("vornakel"), self.link)
        sf = self.tree.path("c/SF")
        os.symlink(self.tree.drive_c, self.tree.path("bbs"))
        # A folder on PATH without the program, before the one with it.
        empty = self.tree.path("empty")
        os.makedirs(empty)
        by_name = ["/bin/sh", "-c", "vornakel /N:1"]
        # The folder as the PATH entry names it, a link there not resolved.
        cases = [
            ("absolute entry", sf, by_name, sf),
            ("later entry", empty + os.pathsep + sf, by_name, sf),
            ("entry through a linked folder", self.tree.path("bbs/SF"),
             by_name, self.tree.path("bbs/SF")),
            ("relative entry", "c/SF", by_name, sf),
            ("started by a program, not a shell", sf, ["vornakel", "/N:1"],
             sf),
        ]
        beside_build = os.listdir(harness.BIN_DIR)
        for label, path, command, named in cases:
            with self.subTest(label):
                self.tree.write("c/FD/LASTCALL.FD", b"")
                result = subprocess.run(
                    command, cwd=self.tree.root,
                    env=self.tree.env({"PATH": path + os.pathsep +
                                       os.defpath}),
                    stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=60)
                self.assert_ran_in(result, sf, named)
                self.assertEqual(record_fields(
                    self.tree.read("c/FD/LASTCALL.FD"))["name"], b"JANE DOE")
                self.assertEqual(os.listdir(harness.BIN_DIR), beside_build)
        # Started by the path the name was found at, it runs the same.
        self.assert_ran_in(subprocess.run(
            [self.link, "/N:1"], cwd=self.tree.root, env=self.tree.env(),
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60), sf, sf)

    def test_start_name_whose_folder_is_gone_uses_the_real_folder(self):
        self.write_profile("prog/SFBBS.INI")
        for label, argv0 in [("missing folder", "/nonexistent-vornakel/x"),
                             ("bare name", "vornakel")]:
            with self.subTest(label):
                self.assert_ran_in(self.run_as(argv0, self.tree.root),
                                   self.tree.prog)
        self.assertNotIn("VORNAKEL.LOG", os.listdir(self.tree.path("c/SF")))


if __name__ == "__main__":
    unittest.main()
