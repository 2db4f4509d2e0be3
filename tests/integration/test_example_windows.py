"""The Windows node script example/windows/node.cmd, run by Wine's cmd with
stand-ins for the mailer and the BBS: every call of the node is recorded
by vornakel.exe in the LASTCALL.FD of the profile's FD_DIR, the bulletin is
made anew from the log and its rotated copies after each call, a call that
is not recorded leaves the node going, the node ends when its mailer stops,
a BBS folder whose name holds parentheses works, and missing pieces are
named before the first call."""

import gzip
import os
import re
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

LISTER = harness.program_path("vornakel-callers")


def batch(text):
    return text.replace("\n", "\r\n").encode("ascii")


@unittest.skipIf(not harness.RUNNER, "runs the node script in Wine's cmd; "
                 "bbs-nodes.sh is this host's")
class WindowsNode(harness.TreeTest):
    def setUp(self):
        super().setUp()
        tree = self.tree
        os.makedirs(tree.path("c", "SF", "DISPLAY"))
        # The companion programs beside vornakel.exe, where the script
        # looks for them first.
        for program in ("vornakel-ini", "vornakel-callers"):
            shutil.copy2(harness.program_path(program),
                         tree.path("c", "SF", program + ".exe"))
        shutil.copy2(tree.program, tree.path("c", "SF", "vornakel.exe"))
        # FrontDoor's folder is the profile's FD_DIR, not C:\FD.
        tree.write("c/SF/SFBBS.INI", ["[NODE_1]", "ROOT_DIR1=C:\\NODE1", "",
                                      "[VORN_AKEL]", "FD_DIR=C:\\MAILER", ""])
        tree.write("c/MAILER/LASTCALL.FD", bytes(100))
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

    def bulletin_of(self, *logs):
        """The bulletin that vornakel-callers makes of `logs`, as the node
        makes it."""
        listed = subprocess.run(
            harness.RUNNER + [LISTER, "--format", "ansi"] + list(logs),
            env=self.tree.env(), stdin=subprocess.DEVNULL,
            capture_output=True, timeout=60)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return listed.stdout

    def test_every_call_of_the_node_is_recorded(self):
        result = self.run_node("1")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout.splitlines()[-1],
                         b"node 1: the mailer stopped")
        self.assertEqual(self.recorded_callers(), CALLERS)
        lastcall = self.tree.read("c/MAILER/LASTCALL.FD")
        name = CALLERS[-1].encode()
        self.assertEqual(lastcall[:1 + len(name)], bytes([len(name)]) + name)
        self.assertEqual(lastcall[84:], bytes(16))
        self.assertEqual(os.listdir(self.tree.path("queue", "1")), [])
        # The bulletin lists every call, the last one first.
        bulletin = self.tree.read("c/SF/DISPLAY/LASTCALL.ANS")
        self.assertEqual(re.findall(rb"ANN ONE|BOB TWO|CAY THREE", bulletin),
                         [name.encode() for name in reversed(CALLERS)])
        self.assertEqual(bulletin, self.bulletin_of("C:\\SF\\VORNAKEL.LOG"))

    def test_the_bulletin_keeps_the_callers_of_rotated_logs(self):
        # Two calls, the log rotated as logrotate does it (renamed, later
        # compressed), one more call, rotated again, one more.
        for n in (1, 2):
            os.remove(self.tree.path("queue", "1", "CALL%d.DAT" % (n + 1)))
        log = self.tree.path("c", "SF", "VORNAKEL.LOG")
        for n, name in enumerate(CALLERS):
            if n > 0:
                # The mailer counted the call that did not come.
                self.tree.write("queue/1/CALL%d.DAT" % (2 * n + 1),
                                harness.door_lines(name=name, node="1"))
            if os.path.exists(log + ".1"):
                with open(log + ".1", "rb") as f:
                    self.tree.write("c/SF/VORNAKEL.LOG.2.gz",
                                    gzip.compress(f.read()))
                os.remove(log + ".1")
            if os.path.exists(log):
                os.rename(log, log + ".1")
            result = self.run_node("1")
            self.assertEqual((result.returncode, result.stderr), (0, b""))
        bulletin = self.tree.read("c/SF/DISPLAY/LASTCALL.ANS")
        self.assertEqual(re.findall(rb"ANN ONE|BOB TWO|CAY THREE", bulletin),
                         [name.encode() for name in reversed(CALLERS)])
        self.assertEqual(bulletin, self.bulletin_of(
            "C:\\SF\\VORNAKEL.LOG", "C:\\SF\\VORNAKEL.LOG.1",
            "C:\\SF\\VORNAKEL.LOG.2.gz"))

    def test_a_bbs_folder_whose_name_holds_parentheses(self):
        # The tree in "BBS (x86)" as in "C:\Program Files (x86)"; the
        # profile's FD_DIR on drive D:, mapped to a folder of its own.
        bbs = self.tree.path("BBS (x86)")
        os.rename(self.tree.path("c"), bbs)
        drive_d = self.tree.write("D (x86)/FD/LASTCALL.FD", bytes(100))
        profile = os.path.join(bbs, "SF", "SFBBS.INI")
        with open(profile, "rb") as f:
            text = f.read()
        with open(profile, "wb") as f:
            f.write(text.replace(b"FD_DIR=C:\\MAILER", b"FD_DIR=d:\\fd\\"))
        drives = {"VORNAKEL_DRIVE_C": harness.host_path(bbs),
                  "VORNAKEL_DRIVE_D": harness.host_path(
                      self.tree.path("D (x86)"))}
        result = self.run_node("1", env=drives)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(os.path.join(bbs, "SF", "VORNAKEL.LOG"), "rb") as f:
            self.assertEqual(f.read().count(b"LASTCALL.FD updated"), 3)
        name = CALLERS[-1].encode()
        self.assertEqual(self.tree.read("D (x86)/FD/LASTCALL.FD")
                         [1:1 + len(name)], name)
        self.assertTrue(os.path.exists(os.path.join(bbs, "SF", "DISPLAY",
                                                    "LASTCALL.ANS")))
        # What is missing is named whole.
        os.remove(drive_d)
        missing = os.path.join(bbs, "SF", "NO (x86)", "vornakel.exe")
        for env, told in [
                ({}, "node.cmd: no %s\\fd\\LASTCALL.FD (FD_DIR=d:\\fd\\): "
                     "start FrontDoor once to create it"
                 % harness.host_path(self.tree.path("D (x86)"))),
                ({"VORNAKEL": harness.host_path(missing)},
                 "node.cmd: no vornakel at %s" % harness.host_path(missing))]:
            with self.subTest(told):
                result = self.run_node("1", env={**drives, **env})
                self.assertEqual((result.returncode, result.stderr),
                                 (2, told.encode() + b"\r\n"))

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

    def test_a_bulletin_that_is_not_made_does_not_stop_the_node(self):
        shutil.rmtree(self.tree.path("c", "SF", "DISPLAY"))
        result = self.run_node("1")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(lines.count(
            "node.cmd: node 1: the bulletin C:\\SF\\DISPLAY\\LASTCALL.ANS "
            "was not made"), len(CALLERS), lines)
        self.assertEqual(self.recorded_callers(), CALLERS)

    def test_missing_pieces_are_named_before_any_call(self):
        sf = self.tree.path("c", "SF")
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
            ("no vornakel-ini", ["1"],
             {"VORNAKEL_INI": None},
             b"node.cmd: no vornakel-ini.exe beside " +
             harness.host_path(os.path.join(sf, "vornakel.exe")).encode() +
             b" or on PATH: set VORNAKEL_INI"),
        ]
        os.rename(os.path.join(sf, "vornakel-ini.exe"),
                  self.tree.path("vornakel-ini.exe"))
        ini = {"VORNAKEL_INI": harness.host_path(
            self.tree.path("vornakel-ini.exe"))}
        for what, args, env, told in cases:
            with self.subTest(what):
                result = self.run_node(*args, env={**ini, **env})
                self.assertEqual((result.returncode, result.stderr),
                                 (2, told + b"\r\n"))
                self.assertEqual(len(os.listdir(self.tree.path("queue", "1"))),
                                 len(CALLERS))
        lastcall = self.tree.path("c", "MAILER", "LASTCALL.FD")
        for what, change, told in [
                ("no LASTCALL.FD", lambda: os.remove(lastcall),
                 "node.cmd: no %s (FD_DIR=C:\\MAILER): start FrontDoor once "
                 "to create it" % harness.host_path(lastcall)),
                ("no FD_DIR", lambda: self.tree.write(
                    "c/SF/SFBBS.INI", ["[NODE_1]", "ROOT_DIR1=C:\\NODE1", ""]),
                 "node.cmd: no FD_DIR in [VORN_AKEL] of C:\\SF\\SFBBS.INI")]:
            with self.subTest(what):
                change()
                result = self.run_node("1", env=ini)
                self.assertEqual((result.returncode, result.stderr),
                                 (2, told.encode() + b"\r\n"))
                self.assertEqual(len(os.listdir(self.tree.path("queue", "1"))),
                                 len(CALLERS))


if __name__ == "__main__":
    unittest.main()
