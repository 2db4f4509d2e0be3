"""A DOS path never leaves its drive: `..` at a drive's root stays at the
root, as on DOS, so `C:\\..\\OUTSIDE` is `C:\\OUTSIDE`, inside the drive's
folder. The run, --check, vornakel-ini and vornakel-lastcall read and write
the file inside, and nothing beside the drive's folder is touched. A host
path (starting with `/`) is the host's."""

import os
import unittest

import harness
from harness import host_path
from test_run import record_fields
from test_vornakel_lastcall import record

# Beside drive C:'s folder, where a path that climbed out of it would land.
OUTSIDE_RECORD = record(name=b"OUTSIDER")


class DotDotAtTheDrivesRoot(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.tree.standard_setup(fd_dir="OUTSIDE")
        self.tree.write("prog/SFBBS.INI", [
            "[NODE_1]", "ROOT_DIR1=C:\\..\\..\\SF", "",
            "[VORN_AKEL]", "FD_DIR=C:\\..\\OUTSIDE", ""])
        self.outside = self.tree.write("OUTSIDE/LASTCALL.FD", OUTSIDE_RECORD)
        self.tree.write("OUTSIDE/SFBBS.INI", ["[S]", "K=outside"])
        self.before = harness.snapshot(os.path.dirname(self.outside))

    def assert_outside_untouched(self):
        self.assertEqual(harness.snapshot(os.path.dirname(self.outside)),
                         self.before)

    def test_the_run_and_check_stay_on_drive_c(self):
        result = self.tree.run("/N:1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        fields = record_fields(self.tree.read("c/OUTSIDE/LASTCALL.FD"))
        self.assertEqual(fields["name"], b"JANE DOE")
        self.assert_outside_untouched()

        check = self.tree.run("--check", "/N:1")
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        inside = host_path(self.tree.path("c", "OUTSIDE", "LASTCALL.FD"))
        self.assertIn(b"FD_DIR: C:\\..\\OUTSIDE\\ (from [VORN_AKEL]) -> " +
                      inside.encode() + b" (exists", check.stdout)
        self.assert_outside_untouched()

    def test_a_drive_without_the_folder_inside_stops_the_run(self):
        os.remove(self.tree.path("c", "OUTSIDE", "LASTCALL.FD"))
        result = self.tree.run("/N:1")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(b"Could not open LASTCALL.FD\n", result.stdout)
        self.assertIn(host_path(self.tree.path(
            "c", "OUTSIDE", "LASTCALL.FD")).encode(), result.stderr)
        self.assert_outside_untouched()

    def test_companions_stay_on_drive_c(self):
        ini = harness.program_path("vornakel-ini")
        lastcall = harness.program_path("vornakel-lastcall")
        self.tree.write("c/OUTSIDE/SFBBS.INI", ["[S]", "K=inside"])
        path = "C:\\..\\..\\OUTSIDE\\SFBBS.INI"
        got = self.tree.run("get", path, "S", "K", program=ini)
        self.assertEqual((got.returncode, got.stdout), (0, b"inside\n"),
                         got.stderr)
        done = self.tree.run("set", path, "S", "K", "set", program=ini)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.tree.read("c/OUTSIDE/SFBBS.INI"),
                         harness.dos("[S]", "K=set"))
        # A profile that does not exist yet is made on the drive too.
        made = self.tree.run("set", "C:\\..\\NEW.INI", "S", "K", "1",
                             program=ini)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertTrue(os.path.exists(self.tree.path("c", "NEW.INI")))
        self.assertFalse(os.path.exists(self.tree.path("NEW.INI")))

        self.tree.write("c/OUTSIDE/LASTCALL.FD", b"")
        shown = self.tree.run("C:\\..\\OUTSIDE\\LASTCALL.FD", program=lastcall)
        self.assertEqual((shown.returncode, shown.stdout),
                         (0, b"no caller recorded yet\n"), shown.stderr)
        self.assert_outside_untouched()

    def test_a_host_path_is_the_hosts(self):
        lastcall = harness.program_path("vornakel-lastcall")
        # The host's own `..`, from drive C:'s folder to the file beside it.
        climbing = os.path.join(self.tree.drive_c, "..", "OUTSIDE",
                                "LASTCALL.FD")
        shown = self.tree.run(host_path(climbing), program=lastcall)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn(b"User name:      OUTSIDER\n", shown.stdout)
        self.assert_outside_untouched()


if __name__ == "__main__":
    unittest.main()
