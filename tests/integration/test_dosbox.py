"""The node loop of example/bbs-nodes.sh with the DOS stand-ins of
example/dosbox/ in DOSBox and the built vornakel on the host: BBS.COM
writes each caller's SFDOORS.DAT through DOS, vornakel records the call,
and MAILER.COM reads the record back through DOS, as the mailer does."""

import os
import re
import shutil
import subprocess
import time
import unittest

import decoys
import harness

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                       "example")
DOSBOX_EXAMPLE = os.path.join(EXAMPLE, "dosbox")

# TZ=EST5: five hours west of UTC, no daylight saving, so the stamp is the
# UTC time less 18000 seconds on every day.
ZONE = "EST5"
ZONE_OFFSET = 5 * 3600

# The callers of each node, in the order they call: user number, name,
# speed, security level, city. The second name holds code page 437 letters
# (0x9A U with diaeresis, 0x81 u with diaeresis) and is 35 characters long; the last city fills its 40.
CALLERS = {
    1: [(12, b"JANE DOE", 28800, 10, b"SPRINGFIELD"),
        (345, b"J\x9aRGEN M\x81LLER-L\x9aDENSCHEIDT VON BERG", 2400, 255,
         b"M\x81NCHEN")],
    2: [(65535, b"ANNA BELL", 0, 1, b""),
        (7, b"BOB O'NEIL", 14400, 20, b"A CITY OF FORTY CHARACTERS, EXACTLY 40!!")],
}

# Bytes of LASTCALL.FD beyond the record: the mailer's own, never touched.
TAIL = bytes(range(256)) * 2


def assemble(source, target):
    """Assembles example/dosbox/SOURCE into the DOS program TARGET."""
    subprocess.run(["nasm", "-w+all", "-Werror", "-f", "bin",
                    "-i", DOSBOX_EXAMPLE + os.sep, "-o", target,
                    os.path.join(DOSBOX_EXAMPLE, source)],
                   check=True, timeout=60)


def report_blocks(data):
    """The blocks MAILER.COM appended to a report, each as a dict."""
    blocks = []
    for block in data.split(b"\r\n\r\n")[:-1]:
        blocks.append(dict(line.split(b"=", 1)
                           for line in block.split(b"\r\n")))
    return blocks


@unittest.skipIf(harness.RUNNER, "the Windows programs are no DOS programs")
class DosboxNodes(harness.TreeTest):
    def setUp(self):
        super().setUp()
        for tool in ("dosbox", "nasm"):
            if not shutil.which(tool):
                self.fail(tool + " is missing: scripts/setup.sh installs it")
        tree = self.tree
        tree.write("c/SF/SFBBS.INI", [
            "[NODE_1]", "ROOT_DIR1=C:\\SF", "",
            "[NODE_2]", "ROOT_DIR2=C:\\SF\\NODE2\\", "",
            "[VORN_AKEL]", "FD_DIR=C:\\FD", ""])
        os.makedirs(tree.path("c", "SF", "NODE2"))
        shutil.copy2(tree.program, tree.path("c", "SF", "vornakel"))
        # An old record from another call, then the mailer's bytes.
        tree.write("c/FD/LASTCALL.FD", b"\x55" * 84 + TAIL)
        self.standin = tree.path("c", "STANDIN")
        os.makedirs(self.standin)
        assemble("bbs.asm", os.path.join(self.standin, "BBS.COM"))
        assemble("mailer.asm", os.path.join(self.standin, "MAILER.COM"))
        # The bulletin's folder, since every recorded call makes it anew.
        os.makedirs(tree.path("c", "SF", "DISPLAY"), exist_ok=True)
        # Programs named as the build's that fail loudly, first on PATH: the
        # scripts run the build's programs, as VORNAKEL_BIN names them.
        self.decoys = decoys.make(tree.path("decoys"))
        self.addCleanup(lambda: self.assertEqual(decoys.ran(self.decoys), []))

    def queue(self, node, callers):
        self.tree.write("c/STANDIN/QUEUE%d.TXT" % node, b"".join(
            b"%d|%s|%d|%d|%s\n" % caller for caller in callers))

    def run_nodes(self, *nodes):
        env = self.tree.env({
            "BBS_DRIVE_C": self.tree.drive_c, "VORNAKEL_DRIVE_C": None,
            "MAILER_COMMAND": os.path.join(DOSBOX_EXAMPLE, "mailer"),
            "BBS_COMMAND": os.path.join(DOSBOX_EXAMPLE, "bbs"),
            "VORNAKEL_BIN": harness.BIN_DIR,
            "PATH": decoys.first_on(self.decoys),
            "TZ": ZONE, "HOME": self.tree.root})
        return subprocess.run(
            ["sh", os.path.join(EXAMPLE, "bbs-nodes.sh"), *map(str, nodes)],
            cwd=self.tree.root, env=env, stdin=subprocess.DEVNULL,
            capture_output=True, timeout=120)

    def expected_log_block(self, node, caller):
        user, name, speed, level, city = caller
        ini = (self.tree.drive_c + "/SF/SFBBS.INI").upper().encode()
        return harness.log_block(
            b"hh:mm:ss * Begin VORNAKEL v1.00 on mm/dd/yy",
            b"hh:mm:ss - Using VORNAKEL custom configuration",
            b"hh:mm:ss >      VORNAKEL INI File: " + ini,
            b"hh:mm:ss >            Node Number: %3d" % node,
            b"hh:mm:ss - Loading Basic Configuration",
            b"hh:mm:ss - Loading VORNAKEL Configuration",
            b"hh:mm:ss + LASTCALL.FD updated successfully",
            b"hh:mm:ss >      User Name: " + name[:30],
            b"hh:mm:ss >           From: " + city[:40],
            b"hh:mm:ss >         User #: %5d" % user,
            b"hh:mm:ss >          Level: %5d" % level,
            b"hh:mm:ss >          Speed: %5d" % speed,
            b"hh:mm:ss >           Node: %5d" % node,
            b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy")

    def test_the_mailer_reads_back_every_call_of_every_node(self):
        for node, callers in CALLERS.items():
            self.queue(node, callers)
        started = int(time.time())
        result = self.run_nodes(1, 2)
        ended = int(time.time())
        self.assertEqual(result.returncode, 0, result.stderr)
        # ANNA BELL gives no city, so her door file has an empty last
        # line, which does not count: vornakel warns about it.
        self.assertEqual(sorted(result.stderr.decode().splitlines()),
                         ["bbs-nodes: node 1 stopped",
                          "bbs-nodes: node 2 stopped",
                          "warning: %s holds 31 lines, a door file has 32: "
                          "the fields of the missing lines are left empty"
                          % self.tree.path("c", "SF", "NODE2", "SFDOORS.DAT")])

        for node, callers in CALLERS.items():
            with self.subTest(node=node):
                blocks = report_blocks(
                    self.tree.read("c/STANDIN/READ%d.TXT" % node))
                self.assertEqual(len(blocks), len(callers), blocks)
                for block, caller in zip(blocks, callers):
                    user, name, speed, level, city = caller
                    stamp = int(block.pop(b"TIME"))
                    self.assertEqual(block, {
                        b"NAME": name[:30], b"CITY": city,
                        b"NODE": b"%d" % node, b"SPEED": b"%d" % speed,
                        b"LEVEL": b"%d" % level, b"USER": b"%d" % user})
                    # Local clock seconds of the call, within the run.
                    self.assertGreaterEqual(stamp, started - ZONE_OFFSET)
                    self.assertLessEqual(stamp, ended - ZONE_OFFSET)
                self.assertEqual(os.listdir(self.standin).count(
                    "QUEUE%d.TXT" % node), 1)
                self.assertEqual(self.tree.read(
                    "c/STANDIN/QUEUE%d.TXT" % node), b"")

        lastcall = self.tree.read("c/FD/LASTCALL.FD")
        self.assertEqual(len(lastcall), 84 + len(TAIL))
        self.assertEqual(lastcall[84:], TAIL)
        self.assertFalse(os.path.exists(os.path.join(self.standin, "LINE")))

        # One block per call, in the order of the node's calls.
        log = harness.normalise_log(self.tree.read("c/SF/VORNAKEL.LOG"))
        separator = b"-" * 75 + b"\r\n"
        header, *blocks = log.split(separator)
        self.assertEqual(header, b"VORNAKEL Log File Started on mm/dd/yy at "
                                 b"hh:mm:ss\r\n")
        self.assertEqual(len(blocks), 4)
        for node, callers in CALLERS.items():
            self.assertEqual(
                [b for b in blocks
                 if re.search(rb"Node Number: +%d\r" % node, b)],
                [self.expected_log_block(node, c) for c in callers])

    def test_a_record_that_cannot_be_read_back_is_reported(self):
        # Without LASTCALL.FD vornakel records nothing and MAILER.COM finds
        # nothing to read: both say so, and the node goes on to its end.
        os.remove(self.tree.path("c", "FD", "LASTCALL.FD"))
        self.queue(1, CALLERS[1][:1])
        result = self.run_nodes(1)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertTrue(lines[0].startswith(
            "LASTCALL.FD cannot be opened: %s: No such file or directory"
            % self.tree.path("c", "FD", "LASTCALL.FD")), lines)
        self.assertEqual(lines[1:], [
            "bbs-nodes: node 1: call not recorded, see %s/VORNAKEL.LOG"
            % self.tree.path("c", "SF"),
            "mailer: node 1: the last call could not be read back, see "
            "%s/READ1.TXT" % self.standin,
            "bbs-nodes: node 1 stopped"])
        self.assertEqual(self.tree.read("c/STANDIN/READ1.TXT"),
                         b"ERROR=CANNOT OPEN THE RECORD\r\n\r\n")
        # The BBS did its part: the door file holds the caller.
        doors = self.tree.read("c/SF/SFDOORS.DAT").split(b"\r\n")
        self.assertEqual(len(doors), 33)
        self.assertEqual((doors[0], doors[1], doors[4], doors[10], doors[23],
                          doors[31], doors[32]),
                         (b"12", b"JANE DOE", b"28800", b"10", b"1",
                          b"SPRINGFIELD", b""))


# A DOS program that ends at once with errorlevel LEVEL (given to nasm as
# -DLEVEL=n), through INT 21h function 4Ch as DOS programs end.
EXIT_WITH_LEVEL = """\
        org     100h
        mov     ax, 4C00h | LEVEL
        int     21h
"""


@unittest.skipIf(harness.RUNNER, "the Windows programs are no DOS programs")
class DosRunErrorlevel(harness.TreeTest):
    """dos-run ends with the errorlevel of the last DOS program, as a DOS
    batch file sees it, not just with 0 or 1."""

    def setUp(self):
        super().setUp()
        for tool in ("dosbox", "nasm"):
            if not shutil.which(tool):
                self.fail(tool + " is missing: scripts/setup.sh installs it")
        os.makedirs(self.tree.path("c", "STANDIN"))
        source = self.tree.path("exit.asm")
        with open(source, "w", encoding="ascii") as f:
            f.write(EXIT_WITH_LEVEL)
        for level in (0, 3, 255):
            subprocess.run(["nasm", "-w+all", "-Werror", "-f", "bin",
                            "-DLEVEL=%d" % level, "-o",
                            self.tree.path("c", "EXIT%d.COM" % level),
                            source], check=True, timeout=60)

    def dos_run(self, *commands, env=None):
        return subprocess.run(
            ["sh", os.path.join(DOSBOX_EXAMPLE, "dos-run"), "2", *commands],
            env=self.tree.env(env), stdin=subprocess.DEVNULL,
            capture_output=True, timeout=120)

    def test_the_exit_status_is_the_last_programs_errorlevel(self):
        cases = [
            (("EXIT3.COM",), 3),
            (("EXIT0.COM",), 0),
            (("EXIT255.COM",), 255),
            # Only the last program counts, both ways round.
            (("EXIT3.COM", "EXIT0.COM"), 0),
            (("EXIT0.COM", "EXIT3.COM"), 3),
            # A command of DOSBox's shell leaves the errorlevel as it was.
            (("EXIT3.COM", "CD \\"), 3),
        ]
        for commands, level in cases:
            with self.subTest(commands=commands):
                result = self.dos_run(*commands)
                self.assertEqual((result.returncode, result.stderr),
                                 (level, b""))
                self.assertEqual(self.tree.read("c/STANDIN/STATUS2.TXT"),
                                 b"%d\r\n" % level)

    def test_a_dosbox_that_never_gets_that_far_is_told(self):
        # `false` in place of DOSBox ends at once, as a DOSBox that cannot
        # start does. The status file of the run before is removed first,
        # so its errorlevel is never taken for this run's.
        self.assertEqual(self.dos_run("EXIT3.COM").returncode, 3)
        result = self.dos_run("EXIT0.COM", env={"DOSBOX": "false"})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), (
            "dos-run: node 2: DOSBox did not run the commands to their end, "
            "see %s/STANDIN/DOSBOX2.LOG\n" % self.tree.drive_c))
        self.assertFalse(os.path.exists(
            self.tree.path("c", "STANDIN", "STATUS2.TXT")))


if __name__ == "__main__":
    unittest.main()
