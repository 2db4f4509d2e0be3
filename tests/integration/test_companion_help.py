"""The companion programs take help where vornakel does: --help or -h
anywhere among the arguments shows the help, before any usage error the
other words make, and touches no file; after "--" it is a name like any
other."""

import subprocess
import unittest

import harness

USAGE_STARTS = {
    "vornakel-ini": b"usage: vornakel-ini get FILE SECTION KEY [DEFAULT]\n",
    "vornakel-lastcall": b"usage: vornakel-lastcall FILE [--json]\n",
    "vornakel-callers": b"usage: vornakel-callers [OPTION...] LOG...\n",
}


class HelpAnywhere(harness.TreeTest):
    def companion(self, program, *args):
        return subprocess.run(
            harness.RUNNER + [harness.program_path(program), *args],
            cwd=self.tree.prog, env=self.tree.env(), stdin=subprocess.DEVNULL,
            capture_output=True, timeout=60)

    def test_help_wherever_it_stands(self):
        ini = self.tree.write("c/SF/SFBBS.INI", ["[S]", "K=1", ""])
        cases = [
            ("vornakel-ini", ["set", "--help"]),
            ("vornakel-ini", ["--help", "x"]),
            ("vornakel-ini", ["get", ini, "S", "K", "-h"]),
            ("vornakel-ini", ["set", ini, "S", "K", "--help"]),
            ("vornakel-ini", ["--version", "-h"]),
            ("vornakel-lastcall", ["C:\\FD\\LASTCALL.FD", "--help"]),
            ("vornakel-lastcall", ["--bogus", "-h"]),
            ("vornakel-lastcall", ["A", "B", "--help"]),
            ("vornakel-callers", ["--format", "xml", "-h"]),
            ("vornakel-callers", ["--limit", "0", "LOG", "--help"]),
            ("vornakel-callers", ["--lmit", "--help"]),
        ]
        before = harness.snapshot(self.tree.root)
        for program, args in cases:
            with self.subTest(program=program, args=args):
                result = self.companion(program, *args)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(
                    result.stdout.startswith(USAGE_STARTS[program]),
                    result.stdout)
        self.assertEqual(harness.snapshot(self.tree.root), before)

    def test_after_dashes_it_is_a_name(self):
        for program, args, said in [
                ("vornakel-lastcall", ["--", "--help"],
                 b"vornakel-lastcall: --help: no such file"),
                ("vornakel-callers", ["--", "-h"],
                 b"vornakel-callers: -h: ")]:
            with self.subTest(program=program):
                result = self.companion(program, *args)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertTrue(result.stderr.startswith(said), result.stderr)


if __name__ == "__main__":
    unittest.main()
