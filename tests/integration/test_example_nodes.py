"""example/bbs-nodes.sh with a stand-in mailer and BBS: every node records
each of its calls, the node loops end with their mailers, the program is
found in any letter case, a setup that lacks a piece is refused before any
node starts, and SIGTERM or SIGINT ends every node with all it runs."""

import gzip
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import time
import unittest

import decoys
import harness

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "example", "bbs-nodes.sh")

# The mailer lets two calls through per node, then ends as on shutdown.
MAILER = """#!/bin/sh
count_file="$STATE/mailer-$1"
count=$(cat "$count_file" 2>/dev/null || echo 0)
count=$((count + 1))
echo "$count" >"$count_file"
[ "$count" -le 2 ]
"""

# The BBS leaves a door file for the node's caller in its root directory.
BBS = """#!/bin/sh
count=$(cat "$STATE/mailer-$1")
root="$BBS_DRIVE_C/${ROOT_FOLDER:-SF}"
[ "$1" = 1 ] || root="$root/NODE$1"
i=1
while [ $i -le 32 ]; do
  case $i in
    1) value=$((100 * $1 + count)) ;;
    2) value="CALLER $count ON NODE $1" ;;
    24) value=$1 ;;
    32) value="TOWN $1" ;;
    *) value=0 ;;
  esac
  printf '%s\\r\\n' "$value"
  i=$((i + 1))
done >"$root/SFDOORS.DAT"
"""

# A mailer that waits for a call that never comes; its sleep is a process
# of its own, as a real mailer's children are.
WAITING_MAILER = """#!/bin/sh
echo waiting >"$STATE/waiting-$1"
sleep 60
"""


def respell(folder, name, spelling):
    """Renames the entry of `folder` called `name` in any letter case to
    `spelling`; returns its new path."""
    for entry in os.listdir(folder):
        if entry.upper() == name.upper():
            os.rename(os.path.join(folder, entry),
                      os.path.join(folder, spelling))
    return os.path.join(folder, spelling)


def descendants(pid):
    """The pids of the processes below `pid`, children first."""
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                for child in f.read().split():
                    found.append(int(child))
                    found.extend(descendants(int(child)))
    except OSError:  # it ended meanwhile
        pass
    return found


def running(pid):
    """True while `pid` is a process that has not ended (a zombie has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


@unittest.skipIf(harness.RUNNER, "runs the Linux node scripts, which "
                 "are this host's shell scripts")
class ExampleNodes(harness.TreeTest):
    def setUp(self):
        super().setUp()
        tree = self.tree
        tree.write("c/SF/SFBBS.INI", [
            "[NODE_1]", "ROOT_DIR1=C:\\SF", "",
            "[NODE_2]", "ROOT_DIR2=C:\\SF\\NODE2", "",
            "[NODE_3]", "ROOT_DIR3=C:\\SF\\NODE3", "",
            "[VORN_AKEL]", "FD_DIR=C:\\FD", ""])
        for node in (2, 3):
            os.makedirs(tree.path("c", "SF", "NODE%d" % node))
        tree.write("c/FD/LASTCALL.FD", b"")
        shutil.copy2(tree.program, tree.path("c", "SF", "vornakel"))
        self.state = tree.path("state")
        os.makedirs(self.state)
        for name, text in (("mailer", MAILER), ("bbs", BBS),
                           ("waiting-mailer", WAITING_MAILER)):
            path = tree.write("bin/" + name, text.encode())
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        # The bulletin's folder, since every recorded call makes it anew.
        os.makedirs(tree.path("c", "SF", "DISPLAY"))
        # Programs named as the build's that fail loudly, first on PATH:
        # the script runs the build's programs, as VORNAKEL_BIN names them,
        # whatever is installed.
        self.decoys = decoys.make(tree.path("decoys"))
        self.addCleanup(lambda: self.assertEqual(decoys.ran(self.decoys), []))

    def script_env(self, extra=None):
        return self.tree.env({"BBS_DRIVE_C": self.tree.drive_c,
                             "MAILER_COMMAND": self.tree.path("bin", "mailer"),
                             "BBS_COMMAND": self.tree.path("bin", "bbs"),
                             "STATE": self.state, "VORNAKEL_DRIVE_C": None,
                             "VORNAKEL_BIN": harness.BIN_DIR,
                             "PATH": decoys.first_on(self.decoys),
                             **(extra or {})})

    def run_script(self, *nodes, extra=None):
        return subprocess.run(["sh", SCRIPT, *nodes],
                              env=self.script_env(extra),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120)

    def test_every_call_of_every_node_is_recorded(self):
        result = self.run_script("1", "2", "3")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(result.stderr.decode().splitlines()),
                         ["bbs-nodes: node %d stopped" % n for n in (1, 2, 3)])
        log = self.tree.read("c/SF/VORNAKEL.LOG").decode("latin-1")
        recorded = sorted(re.findall(r"User Name: (.*)\r\n", log))
        self.assertEqual(recorded, sorted(
            "CALLER %d ON NODE %d" % (call, node)
            for node in (1, 2, 3) for call in (1, 2)))
        self.assertEqual(log.count("+ LASTCALL.FD updated successfully"), 6)
        self.assertNotIn(" ! ", log)

        shown = subprocess.run(
            [harness.program_path("vornakel-lastcall"), "--json",
             "C:\\FD\\LASTCALL.FD"], env=self.tree.env(),
            capture_output=True, timeout=60)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        last = json.loads(shown.stdout)
        # The nodes run at once, so any node's second call may be the last.
        self.assertRegex(last["name"], r"^CALLER 2 ON NODE [123]$")
        self.assertEqual(last["city"], "TOWN %d" % last["node"])

    def test_the_bulletin_is_made_anew_after_each_call(self):
        callers = harness.program_path("vornakel-callers")
        os.makedirs(self.tree.path("c", "SF", "DISPLAY"), exist_ok=True)
        result = self.run_script("1", "2", "3", extra={
            "VORNAKEL_CALLERS": callers, "BULLETIN_CALLS": "5"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(result.stderr.decode().splitlines()),
                         ["bbs-nodes: node %d stopped" % n for n in (1, 2, 3)])
        # Each refresh waits its turn and reads the log when it has it, so
        # the one put in place last lists the last five of all six calls.
        listed = subprocess.run(
            [callers, "--format", "ansi", "--limit", "5",
             self.tree.path("c", "SF", "VORNAKEL.LOG")],
            env=self.tree.env(), capture_output=True, timeout=60)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        bulletin = self.tree.read("c/SF/DISPLAY/LASTCALL.ANS")
        self.assertEqual(bulletin, listed.stdout)
        self.assertEqual(len(re.findall(rb"CALLER [12] ON NODE [123]",
                                        bulletin)), 5)
        self.assertEqual(sorted(os.listdir(self.tree.path("c", "SF",
                                                          "DISPLAY"))),
                         [".LASTCALL.ANS.lock", "LASTCALL.ANS"])
        # A bulletin that cannot be made is said, and the nodes go on.
        shutil.rmtree(self.tree.path("c", "SF", "DISPLAY"))
        for name in os.listdir(self.state):
            os.remove(os.path.join(self.state, name))
        result = self.run_script("2", extra={"VORNAKEL_CALLERS": callers})
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(lines.count(
            "bbs-nodes: node 2: the bulletin C:\\SF\\DISPLAY\\LASTCALL.ANS "
            "was not made"), 2, lines)
        self.assertEqual(lines[-1], "bbs-nodes: node 2 stopped")

    def test_the_bulletin_keeps_the_callers_of_rotated_logs(self):
        # A round of two calls on each node in turn; between the rounds the
        # log is rotated as logrotate does it (renamed to .1, which is
        # compressed to .2.gz at the next rotation).
        callers = harness.program_path("vornakel-callers")
        os.makedirs(self.tree.path("c", "SF", "DISPLAY"), exist_ok=True)
        sf = self.tree.path("c", "SF")
        log = os.path.join(sf, "VORNAKEL.LOG")
        for node in ("1", "2", "3"):
            if os.path.exists(log + ".1"):
                with open(log + ".1", "rb") as f:
                    packed = gzip.compress(f.read())
                with open(log + ".2.gz", "wb") as f:
                    f.write(packed)
                os.remove(log + ".1")
            if os.path.exists(log):
                os.rename(log, log + ".1")
            for name in os.listdir(self.state):
                os.remove(os.path.join(self.state, name))
            result = self.run_script(node, extra={
                "VORNAKEL_CALLERS": callers,
                "WEB_PAGE": self.tree.path("c", "CALLERS.HTM")})
            self.assertEqual((result.returncode, result.stderr.decode()),
                             (0, "bbs-nodes: node %s stopped\n" % node))
        # Newest first, across the log and both rotated copies, on the
        # bulletin and on the web page.
        newest_first = [b"CALLER %d ON NODE %d" % (call, node)
                        for node in (3, 2, 1) for call in (2, 1)]
        bulletin = self.tree.read("c/SF/DISPLAY/LASTCALL.ANS")
        self.assertEqual(re.findall(rb"CALLER \d ON NODE \d", bulletin),
                         newest_first)
        self.assertEqual(re.findall(rb"<td>(CALLER \d ON NODE \d)</td>",
                                    self.tree.read("c/CALLERS.HTM")),
                         newest_first)
        listed = subprocess.run(
            [callers, "--format", "ansi", log, log + ".1", log + ".2.gz"],
            env=self.tree.env(), capture_output=True, timeout=60)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(bulletin, listed.stdout)

    def test_programs_come_from_vornakel_bin_never_from_path(self):
        # Without VORNAKEL_BIN the script takes vornakel-callers from PATH,
        # as a sysop's installed one: here the decoy, which says so.
        result = self.run_script("1", extra={"VORNAKEL_BIN": None})
        self.assertEqual(result.returncode, 0, result.stderr)
        ran = decoys.ran(self.decoys)
        self.assertEqual(len(ran), 2, ran)
        self.assertTrue(ran[0].startswith(os.path.join(
            self.decoys, "vornakel-callers") + " "), ran)
        self.assertIn(" --format ansi ", ran[0])
        self.assertIn(b"decoy %s/vornakel-callers ran" %
                      self.decoys.encode(), result.stderr)
        os.remove(os.path.join(self.decoys, decoys.NOTES))
        # VORNAKEL_BIN's own, or none: a folder without vornakel-callers
        # makes no bulletin rather than take the one on PATH.
        for name in os.listdir(self.state):
            os.remove(os.path.join(self.state, name))
        bulletin = self.tree.path("c", "SF", "DISPLAY", "LASTCALL.ANS")
        empty = self.tree.path("empty")
        os.makedirs(empty)
        result = self.run_script("1", extra={"VORNAKEL_BIN": empty})
        self.assertEqual((result.returncode, result.stderr),
                         (0, b"bbs-nodes: node 1 stopped\n"))
        self.assertFalse(os.path.exists(bulletin))
        for name in os.listdir(self.state):
            os.remove(os.path.join(self.state, name))
        result = self.run_script("1")
        self.assertEqual((result.returncode, result.stderr),
                         (0, b"bbs-nodes: node 1 stopped\n"))
        # The two calls of each of the three rounds.
        self.assertEqual(len(re.findall(rb"CALLER [12] ON NODE 1",
                                        self.tree.read(
                                            "c/SF/DISPLAY/LASTCALL.ANS"))), 6)

    def test_the_program_is_found_in_any_letter_case_of_its_folder(self):
        # vornakel itself finds SFBBS.INI and C:\SF in any case.
        for folder, program, ini in (("sf", "VORNAKEL", "sfbbs.ini"),
                                     ("Sf", "vornakel", "SFBBS.INI")):
            with self.subTest(folder=folder, program=program):
                sf = respell(self.tree.drive_c, "SF", folder)
                respell(sf, "VORNAKEL", program)
                respell(sf, "SFBBS.INI", ini)
                for name in os.listdir(sf):
                    if name.upper() == "VORNAKEL.LOG":
                        os.remove(os.path.join(sf, name))
                for name in os.listdir(self.state):
                    os.remove(os.path.join(self.state, name))

                result = self.run_script("1", "2",
                                         extra={"ROOT_FOLDER": folder})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(result.stderr.decode().splitlines()),
                                 ["bbs-nodes: node 1 stopped",
                                  "bbs-nodes: node 2 stopped"])
                log = self.tree.read("c/%s/VORNAKEL.LOG" % folder)
                self.assertEqual(
                    log.count(b"+ LASTCALL.FD updated successfully"), 4)
                self.assertNotIn(b" ! ", log)

    def test_a_signal_ends_every_node_with_all_it_runs(self):
        waiting = self.tree.path("bin", "waiting-mailer")
        for signal_number, status in ((signal.SIGTERM, 143),
                                      (signal.SIGINT, 130)):
            with self.subTest(signal=signal_number.name):
                if (signal_number == signal.SIGINT and
                        signal.getsignal(signal.SIGINT) == signal.SIG_IGN):
                    # A shell cannot trap a signal it was started ignoring.
                    self.skipTest("SIGINT is ignored for this test run")
                for name in os.listdir(self.state):
                    os.remove(os.path.join(self.state, name))
                script = subprocess.Popen(
                    ["sh", SCRIPT, "1", "2"],
                    env=self.script_env({"MAILER_COMMAND": waiting}),
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE)
                self.addCleanup(lambda p=script: p.poll() is None and p.kill())
                # The script, two node loops, two mailers and their sleeps;
                # a mailer notes that it waits just before its sleep starts.
                deadline = time.monotonic() + 30
                while ((sorted(os.listdir(self.state)) !=
                        ["waiting-1", "waiting-2"] or
                        len(descendants(script.pid)) < 6) and
                       time.monotonic() < deadline):
                    time.sleep(0.05)
                self.assertEqual(sorted(os.listdir(self.state)),
                                 ["waiting-1", "waiting-2"])
                below = descendants(script.pid)
                self.assertGreaterEqual(len(below), 6, below)

                started = time.monotonic()
                script.send_signal(signal_number)
                # Output ends when the last process holding it has ended.
                stdout, stderr = script.communicate(timeout=10)
                self.assertLess(time.monotonic() - started, 5)
                self.assertEqual(script.returncode, status, stderr)
                # A process closes its files a moment before the kernel
                # marks it ended, so the end of output can come first.
                deadline = time.monotonic() + 2
                while (any(running(pid) for pid in below) and
                       time.monotonic() < deadline):
                    time.sleep(0.01)
                self.assertEqual([pid for pid in below if running(pid)], [])
                # No call was taken, so nothing ran after the mailers.
                self.assertFalse(os.path.exists(
                    self.tree.path("c", "SF", "VORNAKEL.LOG")))

    def test_a_call_that_is_not_recorded_does_not_stop_the_node(self):
        os.remove(self.tree.path("c", "FD", "LASTCALL.FD"))
        result = self.run_script("2")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(lines.count(
            "bbs-nodes: node 2: call not recorded, see %s/VORNAKEL.LOG"
            % self.tree.path("c", "SF")), 2)
        self.assertEqual(lines[-1], "bbs-nodes: node 2 stopped")

    def test_missing_pieces_are_named_before_any_node_starts(self):
        os.remove(self.tree.path("c", "SF", "SFBBS.INI"))
        result = self.run_script("1")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"no SFBBS.INI beside", result.stderr)
        missing = self.tree.path("bin", "no-such-bbs")
        result = self.run_script("1", extra={"BBS_COMMAND": missing})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "bbs-nodes: %s is missing or not executable\n"
                         % missing)
        self.assertFalse(os.path.exists(os.path.join(self.state, "mailer-1")))

    def test_the_web_page_is_made_after_each_call_when_named(self):
        callers = harness.program_path("vornakel-callers")
        os.makedirs(self.tree.path("c", "SF", "DISPLAY"), exist_ok=True)
        web = self.tree.path("www", "bbs")
        os.makedirs(web)
        page = os.path.join(web, "callers.html")
        result = self.run_script("1", "2", extra={
            "VORNAKEL_CALLERS": callers, "BULLETIN_CALLS": "3",
            "WEB_PAGE": page})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(result.stderr.decode().splitlines()),
                         ["bbs-nodes: node %d stopped" % n for n in (1, 2)])
        # The page put in place last lists the last three of the four calls,
        # with the summary of all four.
        listed = subprocess.run(
            [callers, "--format", "html", "--summary", "--limit", "3",
             self.tree.path("c", "SF", "VORNAKEL.LOG")],
            env=self.tree.env(), capture_output=True, timeout=60)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        shown = self.tree.read("www/bbs/callers.html")
        self.assertEqual(shown, listed.stdout)
        self.assertEqual(len(re.findall(rb"<td>CALLER [12] ON NODE [12]</td>",
                                        shown)), 3)
        self.assertIn(b"<p>4 calls from ", shown)
        self.assertEqual(sorted(os.listdir(web)),
                         [".callers.html.lock", "callers.html"])
        # A page that cannot be made is said, and the node goes on.
        for name in os.listdir(self.state):
            os.remove(os.path.join(self.state, name))
        missing = self.tree.path("www", "gone", "callers.html")
        result = self.run_script("2", extra={
            "VORNAKEL_CALLERS": callers, "WEB_PAGE": missing})
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(lines.count("bbs-nodes: node 2: the web page %s was "
                                     "not made" % missing), 2, lines)
        self.assertEqual(lines[-1], "bbs-nodes: node 2 stopped")
        self.assertTrue(os.path.exists(self.tree.path(
            "c", "SF", "DISPLAY", "LASTCALL.ANS")))


if __name__ == "__main__":
    unittest.main()
