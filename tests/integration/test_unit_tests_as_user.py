"""The unit tests of file permissions skip as the superuser, who may read
and write anything. Run as root (as CI runs), they are run here once more
as the user "nobody", so that they run on every machine."""

import os
import subprocess
import unittest

import harness

# The unit tests that need the file permissions to apply to them.
PERMISSION_TESTS = ("ProfileWriterTest.AProfileWithoutReadPermissionStaysAsItIs:"
                    "ProfileWriterTest.AFolderWithoutWritePermissionKeepsTheProfile")


@harness.native_only("runs the unit tests as another user, which a Wine "
                     "prefix does not serve")
@harness.needs(harness.second_user_missing)
class PermissionUnitTests(unittest.TestCase):
    def test_they_run_and_pass_as_a_user_without_privileges(self):
        unit_tests = os.path.join(harness.BIN_DIR, "vornakel_unit_tests")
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


if __name__ == "__main__":
    unittest.main()
