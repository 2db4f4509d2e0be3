"""Many nodes finishing calls at the same moment: 64 runs at once, each for
its own node, share one new VORNAKEL.LOG and one LASTCALL.FD."""

import collections
import os
import struct
import subprocess
import time
import unittest

import harness
from harness import door_lines, normalise_log
from test_run import HEADER, SEPARATOR

RUNS = 64

# The bytes after the first 84 of LASTCALL.FD, which no run may touch.
TAIL = bytes(range(116))


def caller(node):
    return {"user": 1000 + node, "name": b"CALLER %d" % node,
            "speed": 2400 + node, "level": 20 + node, "node": node,
            "city": b"TOWN %d" % node}


def record_prefix(node):
    """The first 80 bytes of the record of `node`'s caller: all but the
    time."""
    c = caller(node)
    data = bytearray(80)
    data[0] = len(c["name"])
    data[1:1 + len(c["name"])] = c["name"]
    data[31] = len(c["city"])
    data[32:32 + len(c["city"])] = c["city"]
    struct.pack_into("<HHHH", data, 72, c["node"], c["speed"], c["level"],
                     c["user"])
    return bytes(data)


def block(node):
    """The lines of `node`'s run, in their order, times normalised."""
    c = caller(node)
    return [SEPARATOR,
            b"hh:mm:ss * Begin VORNAKEL v1.00 on mm/dd/yy",
            b"hh:mm:ss - Using VORNAKEL custom configuration",
            None,  # the profile path, the same for every run
            b"hh:mm:ss >            Node Number: %3d" % node,
            b"hh:mm:ss - Loading Basic Configuration",
            b"hh:mm:ss - Loading VORNAKEL Configuration",
            b"hh:mm:ss + LASTCALL.FD updated successfully",
            b"hh:mm:ss >      User Name: " + c["name"],
            b"hh:mm:ss >           From: " + c["city"],
            b"hh:mm:ss >         User #: %5d" % c["user"],
            b"hh:mm:ss >          Level: %5d" % c["level"],
            b"hh:mm:ss >          Speed: %5d" % c["speed"],
            b"hh:mm:ss >           Node: %5d" % c["node"],
            b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy"]


# The lines of a block that name its node's values, so they tell which run
# wrote them.
OWN_LINES = (4, 8, 9, 10, 11, 12, 13)


class SixtyFourNodesAtOnce(harness.TreeTest):
    def setUp(self):
        super().setUp()
        ini = ["[BBS_INFO]", "BBS_NAME=Test BBS", ""]
        for node in range(1, RUNS + 1):
            ini += ["[NODE_%d]" % node, "ROOT_DIR%d=C:\\NODE%d" % (node, node),
                    ""]
            c = caller(node)
            self.tree.write("c/NODE%d/SFDOORS.DAT" % node, door_lines(
                user_number=str(c["user"]), name=c["name"].decode(),
                speed=str(c["speed"]), level=str(c["level"]),
                node=str(c["node"]), city=c["city"].decode()))
        ini += ["[VORN_AKEL]", "FD_DIR=C:\\FD", ""]
        self.tree.write("prog/SFBBS.INI", ini)
        self.tree.write("c/FD/LASTCALL.FD", bytes(84) + TAIL)
        self.ini = self.tree.beside_program("SFBBS.INI")

    def test_runs_share_the_log_and_the_last_call_file(self):
        env = self.tree.env()
        # The program's clock may lag this one by a tick, across a second.
        started = int(time.time()) - 1
        runs = [subprocess.Popen(
            harness.RUNNER + [self.tree.program, "/N:%d" % node],
            cwd=self.tree.prog, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for node in range(1, RUNS + 1)]
        results = [(run.communicate(timeout=120), run.returncode)
                   for run in runs]
        ended = int(time.time()) + 1
        for node, ((_, err), status) in zip(range(1, RUNS + 1), results):
            self.assertEqual((status, err), (0, b""), "node %d" % node)

        data = normalise_log(self.tree.log())
        self.assertTrue(data.endswith(b"\r\n"))
        lines = data[:-2].split(b"\r\n")
        # Every line is one whole line of some run: a line mixed from two
        # would match none.
        self.assertEqual(lines.count(HEADER), 1)
        expected = collections.Counter([HEADER])
        owner = {}
        for node in range(1, RUNS + 1):
            lines_of_run = block(node)
            lines_of_run[3] = b"hh:mm:ss >      VORNAKEL INI File: " + self.ini
            expected.update(lines_of_run)
            owner.update((lines_of_run[i], node) for i in OWN_LINES)
        self.assertEqual(len(owner), RUNS * len(OWN_LINES))
        self.assertEqual(collections.Counter(lines), expected)
        # Each run wrote its own lines in the order of its block.
        order = collections.defaultdict(list)
        for line in lines:
            if line in owner:
                order[owner[line]].append(line)
        for node in range(1, RUNS + 1):
            self.assertEqual(order[node],
                             [block(node)[i] for i in OWN_LINES])

        lastcall = self.tree.read("c/FD/LASTCALL.FD")
        self.assertEqual(len(lastcall), 84 + len(TAIL))
        self.assertEqual(lastcall[84:], TAIL)
        self.assertIn(lastcall[:80],
                      [record_prefix(node) for node in range(1, RUNS + 1)])
        stamp = struct.unpack_from("<i", lastcall, 80)[0]
        self.assertTrue(started <= stamp <= ended, stamp)


if __name__ == "__main__":
    unittest.main()
