"""SFBBS.INI as Windows editors save it: a UTF-8 byte-order mark is warned
of by every program that reads the profile, and vornakel-ini adds no
section that the mark hides; UTF-16 (Notepad's "Unicode") is told as UTF-16,
with what to do, by the run, --check and vornakel-ini alike."""

import subprocess
import unittest

import harness
from harness import dos

# The profile of the standard setup, its first line a section header.
PROFILE = ["[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]", "FD_DIR=C:\\FD",
           ""]

MARK = "mark"  # a UTF-8 byte-order mark: warned of, lookups go on
UTF16 = "utf16"  # nothing is found: told as UTF-16, nothing is written
PLAIN = "plain"  # plain DOS text: nothing to say

# How an editor saves PROFILE, and what that is to the programs.
ENCODINGS = [
    ("plain DOS text", dos(*PROFILE), PLAIN),
    ("UTF-8 with its mark (Notepad's UTF-8 with BOM)",
     b"\xef\xbb\xbf" + dos(*PROFILE), MARK),
    ("UTF-16 LE with its mark (Notepad's Unicode)",
     b"\xff\xfe" + dos(*PROFILE).decode("latin-1").encode("utf-16-le"), UTF16),
    ("UTF-16 BE with its mark (Notepad's Unicode big endian)",
     b"\xfe\xff" + dos(*PROFILE).decode("latin-1").encode("utf-16-be"), UTF16),
    ("UTF-16 LE without a mark",
     dos(*PROFILE).decode("latin-1").encode("utf-16-le"), UTF16),
]


class Encodings(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.tree.standard_setup()
        # The profile as the program names it, and as it is given to
        # vornakel-ini.
        host = harness.host_path(self.tree.path("prog", "SFBBS.INI"))
        self.ini_path = host
        self.said = {
            MARK: "%s starts with a UTF-8 byte-order mark, so a section on "
                  "its first line is not found: save it without one (as "
                  "plain DOS text)" % host,
            UTF16: "%s is UTF-16 text (what Notepad saves as \"Unicode\"), in "
                   "which no section or key is found: save it as plain DOS "
                   "text (ANSI in Notepad's Save As)" % host,
        }
        self.no_node = ("warning: %s has no section [NODE_1]: node 1 uses the "
                        "defaults (ROOT_DIR1=C:\\SF\\)" % host)

    def ini(self, *args):
        return subprocess.run(
            harness.RUNNER + [harness.program_path("vornakel-ini"), *args],
            cwd=self.tree.prog, env=self.tree.env(), stdin=subprocess.DEVNULL,
            capture_output=True, timeout=60)

    def assert_result(self, result, status, stderr_lines, stdout=None):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stderr.decode("latin-1").splitlines(),
                         stderr_lines)
        if stdout is not None:
            self.assertEqual(result.stdout, stdout)

    def test_each_program_that_reads_the_profile_says_what_it_is(self):
        for name, data, kind in ENCODINGS:
            with self.subTest(name):
                self.tree.standard_setup()
                self.tree.write("prog/SFBBS.INI", data)
                said = self.said.get(kind)
                warned = ["warning: " + said] if kind == MARK else []

                # The run: the mark hides [NODE_1] on the first line; in
                # UTF-16 no FD_DIR is found, and the stop says why, once.
                run = self.tree.run("/N:1")
                if kind == UTF16:
                    self.assert_result(run, 2, [said])
                else:
                    self.assert_result(
                        run, 0, warned + ([self.no_node] if kind == MARK
                                          else []))

                # --check tells the same, on standard output.
                check = self.tree.run("--check", "/N:1")
                report = check.stdout.decode("latin-1").splitlines()
                self.assertEqual(check.returncode,
                                 {PLAIN: 0, MARK: 1, UTF16: 2}[kind], report)
                self.assertEqual(
                    [line for line in report if "UTF-" in line],
                    {PLAIN: [], MARK: warned, UTF16: [said]}[kind], report)
                self.assertEqual(
                    [line for line in report if "has no section" in line],
                    [self.no_node] if kind == MARK else [], report)

                # vornakel-ini get: the mark is warned of and the lookup goes
                # on; UTF-16 cannot be read.
                for section, key, value in (("VORN_AKEL", "FD_DIR", b"C:\\FD"),
                                            ("NODE_1", "ROOT_DIR1", b"")):
                    got = self.ini("get", self.ini_path, section, key)
                    if kind == UTF16:
                        self.assert_result(
                            got, 1, ["vornakel-ini: cannot read %s: %s"
                                     % (self.ini_path, said)], b"")
                    else:
                        if kind == PLAIN and key == "ROOT_DIR1":
                            value = b"C:\\SF"
                        self.assert_result(
                            got, 0, ["vornakel-ini: " + line
                                     for line in warned], value + b"\n")

    def test_set_adds_no_section_that_a_mark_hides(self):
        for name, data, kind in ENCODINGS:
            if kind == PLAIN:
                continue
            with self.subTest(name):
                self.tree.write("prog/SFBBS.INI", data)
                refused = self.ini("set", self.ini_path, "NODE_1", "ROOT_DIR1",
                                   "C:\\SF\\NODE1")
                if kind == MARK:
                    why = ("%s starts with a UTF-8 byte-order mark, which "
                           "hides the [NODE_1] on its first line, so a second "
                           "one would be added: save it without the mark (as "
                           "plain DOS text), then set again"
                           % self.ini_path)
                else:
                    why = self.said[UTF16]
                self.assert_result(
                    refused, 1, ["vornakel-ini: cannot set ROOT_DIR1 in %s: "
                                 "%s; the file is left as it was"
                                 % (self.ini_path, why)], b"")
                self.assertEqual(self.tree.read("prog/SFBBS.INI"), data)

                # A section the mark does not hide is set, the mark kept, and
                # the mark still told.
                done = self.ini("set", self.ini_path, "VORN_AKEL", "FD_DIR",
                                "C:\\FD2")
                if kind == UTF16:
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertEqual(self.tree.read("prog/SFBBS.INI"), data)
                    continue
                self.assert_result(done, 0, ["vornakel-ini: warning: " +
                                             self.said[MARK]], b"")
                self.assertEqual(self.tree.read("prog/SFBBS.INI"),
                                 data.replace(b"FD_DIR=C:\\FD\r\n",
                                              b"FD_DIR=C:\\FD2\r\n"))


if __name__ == "__main__":
    unittest.main()
