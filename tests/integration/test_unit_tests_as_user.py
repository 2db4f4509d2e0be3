"""The unit tests of file permissions skip as the superuser, who may read
and write anything. Run as root (as CI runs), they are run here once more
as the user "nobody", so that they run on every machine."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness

# The unit tests that need the file permissions to apply to them.
PERMISSION_TESTS = ("ProfileWriterTest.AProfileWithoutReadPermissionStaysAsItIs:"
                    "ProfileWriterTest.AFolderWithoutWritePermissionKeepsTheProfile")


@harness.native_only("runs the unit tests as another user, which a Wine "
                     "prefix does not serve")
@harness.needs(harness.second_user_missing)
class PermissionUnitTests(unittest.TestCase):
    def reachable_copy(self):
        """The unit-test binary copied into a folder below /tmp that every
        user may enter: the build folder may lie where "nobody" cannot go
        (a clone in root's home, mode 0700 on Debian). It needs nothing
        else of the build, only the system's shared libraries."""
        folder = tempfile.mkdtemp(prefix="vornakel-unit-tests.", dir="/tmp")
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, "vornakel_unit_tests")
        shutil.copyfile(os.path.join(harness.BIN_DIR, "vornakel_unit_tests"),
                        copy)
        os.chmod(copy, 0o755)
        return copy

    def test_they_run_and_pass_as_a_user_without_privileges(self):
        unit_tests = self.reachable_copy()
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("VORNAKEL_SKIP_")}
        env["TMPDIR"] = "/tmp"
        result = subprocess.run(
            [unit_tests, "--gtest_filter=" + PERMISSION_TESTS], env=env,
            cwd="/", capture_output=True, stdin=subprocess.DEVNULL,
            timeout=120,
            preexec_fn=harness.become_nobody if os.geteuid() == 0 else None)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn(b"[  PASSED  ] 2 tests.", result.stdout)
        self.assertNotIn(b"SKIPPED", result.stdout)
        # Their skips as the superuser are no skips of the test command.
        record = os.environ.get("VORNAKEL_SKIP_LOG")
        if record:
            stage = os.environ.get("VORNAKEL_SKIP_STAGE", "-")
            with open(record, "a", encoding="utf-8") as f:
                f.write("".join("ran\t%s\t%s\n" % (stage, test)
                                for test in PERMISSION_TESTS.split(":")))


if __name__ == "__main__":
    unittest.main()
