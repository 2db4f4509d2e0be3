"""The README's recipe for trying the node loop beside DOSBox, run as a
sysop would paste it (the built programs in place of a release build): both
nodes record their calls, the mailer reads each back, and the last-callers
bulletin is made after every call and can be looked at as the README
says."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def dosbox_recipe():
    """The shell block of the README's section "Beside DOSBox"."""
    with open(os.path.join(SOURCES, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme[readme.index("\n## Beside DOSBox\n"):]
    section = section[:section.index("\n## ", 1)]
    blocks = re.findall(r"\n```sh\n(.*?)```\n", section, re.S)
    if len(blocks) != 1:
        raise AssertionError("one sh block expected: %r" % blocks)
    return blocks[0]


@unittest.skipIf(harness.RUNNER, "runs the Linux node scripts and DOSBox")
class DosboxRecipe(unittest.TestCase):
    def setUp(self):
        if not harness.BIN_DIR:
            self.fail("VORNAKEL_BIN_DIR is not set")
        for tool in ("dosbox", "nasm", "iconv"):
            if not shutil.which(tool):
                self.fail(tool + " is missing: scripts/setup.sh installs it")
        self.scratch = tempfile.mkdtemp(prefix="vornakel-it-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)

    def test_the_recipe_records_every_call_and_makes_the_bulletin(self):
        lines = dosbox_recipe().splitlines()
        # What installs packages and builds is done: the test's programs
        # stand in for the release build.
        setup = [line for line in lines
                 if line.startswith(("scripts/setup.sh ", "cmake "))]
        self.assertEqual(len(setup), 2, lines)
        script = "\n".join(
            "bin=" + harness.BIN_DIR if line.startswith("bin=") else line
            for line in lines if line not in setup) + "\n"
        self.assertIn("bin=" + harness.BIN_DIR + "\n", script)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("VORNAKEL")}
        # mktemp makes drive C: in the scratch folder. The recipe names the
        # programs it uses: whatever PATH holds (the test command puts
        # failing decoys first) is never taken.
        env.update(TMPDIR=self.scratch, TZ="UTC0", LC_ALL="C.UTF-8")
        result = subprocess.run(["sh", "-euc", script], cwd=SOURCES, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The nodes end in either order.
        self.assertEqual(sorted(result.stderr.decode().splitlines()),
                         ["bbs-nodes: node 1 stopped",
                          "bbs-nodes: node 2 stopped"])
        drives = [os.path.join(self.scratch, name, "c")
                  for name in os.listdir(self.scratch)
                  if os.path.isdir(os.path.join(self.scratch, name, "c"))]
        self.assertEqual(len(drives), 1, os.listdir(self.scratch))
        drive_c = drives[0]
        with open(os.path.join(drive_c, "SF", "VORNAKEL.LOG"), "rb") as f:
            log = f.read()
        self.assertEqual(log.count(b"+ LASTCALL.FD updated successfully"), 3)
        # The mailer's read-backs, then the bulletin as iconv draws it: the
        # code page 437 frame in UTF-8, the last call on top.
        out = result.stdout.decode("utf-8")
        for name in ("JANE DOE", "JOHN ROE", "ANNA BELL"):
            self.assertEqual(out.count("NAME=" + name + "\r\n"), 1, out)
        bulletin = out[out.index("\x1b[0;37;40m\x1b[2J"):]
        self.assertTrue(bulletin.startswith(
            "\x1b[0;37;40m\x1b[2J\x1b[1;37;44m\u2552"), bulletin)
        listed = re.findall(r"(JANE DOE|JOHN ROE|ANNA BELL) +"
                            r"(SPRINGFIELD|SHELBYVILLE|OGDENVILLE)", bulletin)
        self.assertEqual(sorted(listed), [("ANNA BELL", "OGDENVILLE"),
                                          ("JANE DOE", "SPRINGFIELD"),
                                          ("JOHN ROE", "SHELBYVILLE")])
        with open(os.path.join(drive_c, "SF", "DISPLAY", "LASTCALL.ANS"),
                  "rb") as f:
            self.assertEqual(f.read().decode("cp437"), bulletin)


if __name__ == "__main__":
    unittest.main()
