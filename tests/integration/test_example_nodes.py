"""example/bbs-nodes.sh with a stand-in mailer and BBS: every node records
each of its calls, the node loops end with their mailers, and a setup that
lacks a piece is refused before any node starts."""

import json
import os
import re
import shutil
import stat
import subprocess
import unittest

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
root="$BBS_DRIVE_C/SF"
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


@unittest.skipIf(harness.RUNNER, "runs the host's own programs")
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
        for name, text in (("mailer", MAILER), ("bbs", BBS)):
            path = tree.write("bin/" + name, text.encode())
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def run_script(self, *nodes, extra=None):
        env = self.tree.env({"BBS_DRIVE_C": self.tree.drive_c,
                             "MAILER_COMMAND": self.tree.path("bin", "mailer"),
                             "BBS_COMMAND": self.tree.path("bin", "bbs"),
                             "STATE": self.state, "VORNAKEL_DRIVE_C": None,
                             **(extra or {})})
        return subprocess.run(["sh", SCRIPT, *nodes], env=env,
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


if __name__ == "__main__":
    unittest.main()
