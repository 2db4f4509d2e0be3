"""The Windows node script example/windows/node.cmd, run by Wine's cmd with
stand-ins for the mailer and the BBS: every call of the node is recorded
by vornakel.exe, a call that is not recorded leaves the node going, the
node ends when its mailer stops, and missing pieces are named before the
first call."""

import os
import shutil
import subprocess
import unittest

import harness

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "example", "windows", "node.cmd")

# Stand-ins, as batch files: the mailer hands the node's next queued
# caller (CALL1.DAT, CALL2.DAT, ...) to the BBS and ends with errorlevel 0,
# or with 1 when there is none; the BBS puts that caller's SFDOORS.DAT in
# the node's root. A CALLn.NONE in the queue is a session that leaves no
# door file.
MAILER = r"""@echo off
set CALLS=0
if exist "%QUEUE%\COUNT%1.TXT" set /p CALLS=<"%QUEUE%\COUNT%1.TXT"
set /a CALLS=CALLS+1
>"%QUEUE%\COUNT%1.TXT" echo %CALLS%
if exist "%QUEUE%\%1\CALL%CALLS%.NONE" (
  del "%QUEUE%\%1\CALL%CALLS%.NONE"
  exit /b 0
)
if not exist "%QUEUE%\%1\CALL%CALLS%.DAT" exit /b 1
move /y "%QUEUE%\%1\CALL%CALLS%.DAT" "%QUEUE%\NEXT%1.DAT" >nul
exit /b 0
"""
BBS = r"""@echo off
if exist "%VORNAKEL_DRIVE_C%\NODE%1\SFDOORS.DAT" del "%VORNAKEL_DRIVE_C%\NODE%1\SFDOORS.DAT"
if exist "%QUEUE%\NEXT%1.DAT" move /y "%QUEUE%\NEXT%1.DAT" "%VORNAKEL_DRIVE_C%\NODE%1\SFDOORS.DAT" >nul
"""

CALLERS = ["ANN ONE", "BOB TWO", "CAY THREE"]


def batch(text):
    return text.replace("\n", "\r\n").encode("ascii")


@unittest.skipIf(not harness.RUNNER, "runs the node script in Wine's cmd; "
                 "bbs-nodes.sh is this host's")
class WindowsNode(harness.TreeTest):
    def setUp(self):
        super().setUp()
        tree = self.tree
        os.makedirs(tree.path("c", "SF"))
        shutil.copy2(tree.program, tree.path("c", "SF", "vornakel.exe"))
        tree.write("c/SF/SFBBS.INI", ["[NODE_1]", "ROOT_DIR1=C:\\NODE1", "",
                                      "[VORN_AKEL]", "FD_DIR=C:\\FD", ""])
        tree.write("c/FD/LASTCALL.FD", bytes(100))
        os.makedirs(tree.path("c", "NODE1"))
        self.queue = tree.path("queue")
        for n, name in enumerate(CALLERS):
            tree.write("queue/1/CALL%d.DAT" % (n + 1),
                       harness.door_lines(name=name, node="1"))
        tree.write("stand-ins/mailer.cmd", batch(MAILER))
        tree.write("stand-ins/bbs.cmd", batch(BBS))

    def run_node(self, *args, env=None):
        host = harness.host_path
        values = {
            "QUEUE": host(self.queue),
            "MAILER_COMMAND": host(self.tree.path("stand-ins", "mailer.cmd")),
            "BBS_COMMAND": host(self.tree.path("stand-ins", "bbs.cmd")),
        }
        values.update(env or {})
        return subprocess.run(
            harness.RUNNER + ["cmd", "/c", host(SCRIPT)] + list(args),
            cwd=self.tree.root, env=self.tree.env(values),
            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

    def recorded_callers(self):
        log = self.tree.read("c/SF/VORNAKEL.LOG")
        return [line.split(b"User Name: ")[1].decode()
                for line in log.split(b"\r\n") if b"User Name: " in line]

    def test_every_call_of_the_node_is_recorded(self):
        result = self.run_node("1")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout.splitlines()[-1],
                         b"node 1: the mailer stopped")
        self.assertEqual(self.recorded_callers(), CALLERS)
        lastcall = self.tree.read("c/FD/LASTCALL.FD")
        name = CALLERS[-1].encode()
        self.assertEqual(lastcall[:1 + len(name)], bytes([len(name)]) + name)
        self.assertEqual(lastcall[84:], bytes(16))
        self.assertEqual(os.listdir(self.tree.path("queue", "1")), [])

    def test_a_call_that_is_not_recorded_does_not_stop_the_node(self):
        # The second caller's BBS session leaves no door file.
        os.rename(self.tree.path("queue", "1", "CALL2.DAT"),
                  self.tree.path("queue", "1", "CALL2.NONE"))
        result = self.run_node("1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.count(
            b"node.cmd: the call on node 1 was not recorded"), 1,
            result.stderr)
        self.assertEqual(self.recorded_callers(), [CALLERS[0], CALLERS[2]])

    def test_missing_pieces_are_named_before_any_call(self):
        cases = [
            ("no node", [], {}, b"usage: node.cmd NODE"),
            ("no drive", ["1"], {"VORNAKEL_DRIVE_C": None},
             b"node.cmd: set VORNAKEL_DRIVE_C to the folder that DOSBox "
             b"mounts as C:"),
            ("no mailer", ["1"], {"MAILER_COMMAND": None},
             b"node.cmd: set MAILER_COMMAND to the command that starts "
             b"FrontDoor"),
            ("no vornakel", ["1"], {"VORNAKEL": "Z:\\nowhere\\vornakel.exe"},
             b"node.cmd: no vornakel at Z:\\nowhere\\vornakel.exe"),
        ]
        for what, args, env, told in cases:
            with self.subTest(what):
                result = self.run_node(*args, env=env)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.strip(), told)
                self.assertEqual(len(os.listdir(self.tree.path("queue", "1"))),
                                 len(CALLERS))
        os.remove(self.tree.path("c", "FD", "LASTCALL.FD"))
        result = self.run_node("1")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"FD\\LASTCALL.FD: start FrontDoor once to create it",
                      result.stderr)


if __name__ == "__main__":
    unittest.main()
