"""The whole run through the built program: console bytes, log blocks,
LASTCALL.FD bytes and exit status for the road of one call, the switches and
every failure of the run."""

import os
import shutil
import struct
import subprocess
import time
import unittest

import harness
from harness import TERMINATING, dos, log_block, normalise_log

BANNER = (b"\x1b[2J\n\n\x1b[1;37;44m\xd5" + b"\xcd" * 32 + b"\xb8\x1b[0;37;40m"
          + b"".join(b"\n\x1b[1;37;44m\xb3" + text + b"\xb3\x1b[0;37;40m"
                     for text in (b"         VORNAKEL v1.00         ",
                                  b"      Last Caller Transfer      ",
                                  b"    For Spitfire BBS Systems    ",
                                  b" " * 32,
                                  b"    Caller data to FrontDoor    ",
                                  b" One run per call, no dialogue  "))
          + b"\n\x1b[1;37;44m\xd4" + b"\xcd" * 32 + b"\xbe\x1b[0;37;40m"
          + b"\n\nVORNAKEL execution beginning\n")

LOADING = b"Loading Basic Configuration\nLoading VORNAKEL Configuration\n"
SEPARATOR = b"-" * 75
SHORT_FILE = "/sys/devices/system/cpu/online"
HEADER = b"VORNAKEL Log File Started on mm/dd/yy at hh:mm:ss"


def begin_lines(ini, node=b"  1", custom=True):
    return [SEPARATOR, b"hh:mm:ss * Begin VORNAKEL v1.00 on mm/dd/yy",
            b"hh:mm:ss - Using VORNAKEL " +
            (b"custom" if custom else b"default") + b" configuration",
            b"hh:mm:ss >      VORNAKEL INI File: " + ini,
            b"hh:mm:ss >            Node Number: " + node]


def success_lines(name=b"JANE DOE", city=b"SPRINGFIELD", user=b"   12",
                  level=b"   10", speed=b"28800", node=b"    1"):
    return [b"hh:mm:ss - Loading Basic Configuration",
            b"hh:mm:ss - Loading VORNAKEL Configuration",
            b"hh:mm:ss + LASTCALL.FD updated successfully",
            b"hh:mm:ss >      User Name: " + name,
            b"hh:mm:ss >           From: " + city,
            b"hh:mm:ss >         User #: " + user,
            b"hh:mm:ss >          Level: " + level,
            b"hh:mm:ss >          Speed: " + speed,
            b"hh:mm:ss >           Node: " + node,
            b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy"]


def record_fields(data):
    name_length, city_length = data[0], data[31]
    node, speed, level, user, stamp = struct.unpack_from("<HHHHi", data, 72)
    return {"name": data[1:1 + name_length], "name_pad": data[1 + name_length:31],
            "city": data[32:32 + city_length],
            "city_pad": data[32 + city_length:72], "node": node,
            "speed": speed, "level": level, "user": user, "time": stamp}


class RunTest(harness.TreeTest):
    def ini_path(self):
        return self.tree.beside_program("SFBBS.INI")

    def assert_success(self, result, warnings=None):
        """The job was done. Standard error is empty, or holds only the
        warnings given (a list of lines) for a setup that is likely wrong."""
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, BANNER + LOADING +
                         b"LASTCALL.FD updated successfully\n" + TERMINATING)
        if warnings is None:
            self.assertEqual(result.stderr, b"")
        else:
            self.assertEqual(result.stderr.splitlines(), warnings)


class RoadOfOneCall(RunTest):
    def test_mixed_case_tree_gives_the_whole_record(self):
        # Names on disk in mixed case, as a DOS program or a sysop leaves them.
        self.tree.write("prog/SfBbs.Ini", [
            "[NODE_1]", "ROOT_DIR1=c:\\sf", "", "[VORN_AKEL]", "FD_DIR=c:\\fd"])
        self.tree.write("c/Sf/SfDoors.Dat", harness.door_lines())
        tail = bytes(range(256))[:116]
        self.tree.write("c/fD/LastCall.Fd", b"\xee" * 84 + tail)
        # The program reads a coarser clock, which may lag by a tick.
        before = int(time.time()) - 1
        result = self.tree.run("/N:1")
        after = int(time.time())
        self.assert_success(result)

        self.assertEqual(
            normalise_log(self.tree.log()),
            log_block(HEADER, *begin_lines(self.ini_path()), *success_lines()))
        # The log is created under the name it was given.
        self.assertIn("VORNAKEL.LOG", os.listdir(self.tree.prog))

        data = self.tree.read("c/fD/LastCall.Fd")
        self.assertEqual(len(data), 200)
        self.assertEqual(data[84:], tail)
        fields = record_fields(data)
        self.assertEqual(fields["name"], b"JANE DOE")
        self.assertEqual(fields["name_pad"], b"\0" * 22)
        self.assertEqual(fields["city"], b"SPRINGFIELD")
        self.assertEqual(fields["city_pad"], b"\0" * 29)
        self.assertEqual((fields["node"], fields["speed"], fields["level"],
                          fields["user"]), (1, 28800, 10, 12))
        # TZ=UTC0 in the harness: the stamp is the UTC time of the run.
        self.assertTrue(before <= fields["time"] <= after + 1)

    def test_empty_lastcall_grows_to_84_bytes_and_later_runs_append(self):
        self.tree.standard_setup()
        self.assert_success(self.tree.run())
        self.assertEqual(len(self.tree.read("c/FD/LASTCALL.FD")), 84)
        self.assert_success(self.tree.run("/N:1"))
        self.assertEqual(
            normalise_log(self.tree.log()),
            log_block(HEADER, *begin_lines(self.ini_path(), custom=False),
                      *success_lines(), *begin_lines(self.ini_path()),
                      *success_lines()))

    def test_local_time_stamp_follows_the_zone(self):
        self.tree.standard_setup()
        # The program reads a coarser clock, which may lag by a tick.
        before = int(time.time()) - 1
        result = self.tree.run(env={"TZ": "EST5"})
        self.assertEqual(result.returncode, 0)
        stamp = record_fields(self.tree.read("c/FD/LASTCALL.FD"))["time"]
        self.assertTrue(before - 5 * 3600 <= stamp <= before - 5 * 3600 + 60)

    def test_caller_texts_are_logged_literally_and_cut_to_size(self):
        name = "%s%n%x" * 34
        city = "%n%s" * 50
        self.tree.standard_setup(doors=harness.door_lines(name=name, city=city))
        self.assert_success(self.tree.run())
        fields = record_fields(self.tree.read("c/FD/LASTCALL.FD"))
        self.assertEqual(fields["name"], name[:30].encode())
        self.assertEqual(fields["city"], city[:40].encode())
        self.assertEqual(fields["node"], 1)
        log = normalise_log(self.tree.log())
        self.assertIn(b">      User Name: " + name[:30].encode() + b"\r\n", log)
        self.assertIn(b">           From: " + city[:40].encode() + b"\r\n", log)

    def test_node_comes_from_the_door_file(self):
        self.tree.write("prog/SFBBS.INI", [
            "[NODE_2]", "ROOT_DIR2=C:\\N2", "", "[VORN_AKEL]", "FD_DIR=C:\\FD"])
        self.tree.write("c/N2/SFDOORS.DAT", harness.door_lines(node="3"))
        self.tree.write("c/FD/LASTCALL.FD", b"")
        self.assert_success(self.tree.run("/N:2"), warnings=[
            b"warning: " + harness.host_path(self.tree.path(
                "c", "N2", "SFDOORS.DAT")).encode() + b" is for node 3 "
            b"(line 24), but the run is for node 2: check ROOT_DIR2 in "
            b"[NODE_2]"])
        self.assertEqual(record_fields(self.tree.read("c/FD/LASTCALL.FD"))["node"], 3)
        self.assertIn(b"Node Number:   2\r\n", self.tree.log())
        self.assertIn(b">           Node:     3\r\n", self.tree.log())

    def test_long_program_directory_is_used_whole(self):
        deep = os.path.join(self.tree.root, "a-long-directory-name-" * 5, "Sub")
        os.makedirs(deep)
        program = os.path.join(deep, "vornakel" + harness.EXE_SUFFIX)
        shutil.copy2(self.tree.program, program)
        self.tree.standard_setup()
        shutil.move(self.tree.path("prog/SFBBS.INI"), os.path.join(deep, "SFBBS.INI"))
        result = self.tree.run(program=program, cwd=deep)
        self.assert_success(result)
        with open(os.path.join(deep, "VORNAKEL.LOG"), "rb") as f:
            log = f.read()
        self.assertIn(b"VORNAKEL INI File: " + harness.host_path(
            os.path.join(deep, "SFBBS.INI")).upper().encode() + b"\r\n", log)


class Switches(RunTest):
    def setUp(self):
        super().setUp()
        self.tree.write("prog/SFBBS.INI", [
            "[NODE_1]", "ROOT_DIR1=C:\\N1", "",
            "[NODE_4]", "ROOT_DIR4=C:\\N4", "",
            "[NODE_0]", "ROOT_DIR0=C:\\N0", "",
            "[NODE_-2]", "ROOT_DIR-2=C:\\NM2", "",
            "[VORN_AKEL]", "FD_DIR=C:\\FD"])
        self.tree.write("c/ALT/ALT.INI", [
            "[NODE_1]", "ROOT_DIR1=C:\\ALTROOT", "", "[VORN_AKEL]", "FD_DIR=C:\\FD"])
        for folder, user in (("N1", "1"), ("N4", "4"), ("N0", "100"),
                             ("NM2", "2"), ("ALTROOT", "77")):
            self.tree.write("c/%s/SFDOORS.DAT" % folder,
                            harness.door_lines(user_number=user))
        self.tree.write("c/FD/LASTCALL.FD", b"")

    def test_switch_cases(self):
        blank = b" " * 80
        alt = b"C:\\ALT\\ALT.INI"
        cases = [
            # arguments, node line, ini in log, invalid-argument log lines, user
            ((), b"  1", None, [], 1),
            (("/N:4",), b"  4", None, [], 4),
            (("/n:4",), b"  4", None, [], 4),
            (("/N",), b"  0", None, [], 100),
            (("/N:abc",), b"  0", None, [], 100),
            (("/N:3:4", "/N:-2"), b" -2", None, [], 2),
            (("/N4",), b"  1", None, [b"/N4"], 1),
            (("/X:7",), b"  1", None, [b"/X"], 1),
            (("",), b"  1", None, [blank], 1),
            (("/c:c:\\alt\\alt.ini",), b"  1", alt, [], 77),
            (("/C:C:\\NONE.INI", "/C:C:\\ALT\\ALT.INI"), b"  1", alt, [], 77),
            (("/N:4", "bogus", "/N:1"), b"  1", None, [b"bogus"], 1),
        ]
        for args, node, ini, invalid, user in cases:
            with self.subTest(args=args):
                os.remove(self.tree.path("prog/VORNAKEL.LOG")) if os.path.exists(
                    self.tree.path("prog/VORNAKEL.LOG")) else None
                result = self.tree.run(*args)
                # Every door file here is for node 1, so other nodes and
                # ignored arguments are warned about.
                warnings = [b"warning: argument " + piece +
                            b" ignored: vornakel takes /N:node and /C:path"
                            for piece in invalid]
                if args == ("/N:abc",):
                    warnings.append(
                        b'warning: /N:abc: "abc" is not a node number, so '
                        b'node 0 is used: give the node in digits (/N:1 for '
                        b'node 1)')
                if node != b"  1":
                    warnings.append(
                        b"warning: " + harness.host_path(self.tree.path(
                            "c", {4: "N4", 0: "N0", -2: "NM2"}[int(node)],
                            "SFDOORS.DAT")).encode() +
                        b" is for node 1 (line 24), but the run is for node "
                        + node.strip() + b": check ROOT_DIR" + node.strip() +
                        b" in [NODE_" + node.strip() + b"]")
                self.assert_success(result, warnings)
                lines = begin_lines(ini or self.ini_path(), node, custom=bool(args))
                lines[2:2] = [b"hh:mm:ss ! Invalid argument (" + piece +
                              b") - ignored" for piece in invalid]
                self.assertEqual(
                    normalise_log(self.tree.log()),
                    log_block(HEADER, *lines, *success_lines(
                        user=b"%5d" % user)))

    def test_profile_path_cut_at_a_blank_or_left_blank(self):
        for args, ini in (((r"/C:C:\MY DIR\A.INI",), b"C:\\MY"),
                          (("/C",), b" " * 80)):
            with self.subTest(args=args):
                result = self.tree.run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(
                    result.stdout, BANNER + LOADING +
                    b"Could not open OR error processing " + ini + b"\n" +
                    TERMINATING)
                self.assertTrue(normalise_log(self.tree.log()).endswith(
                    b"hh:mm:ss ! FD_DIR not defined in " + ini + b"\r\n"
                    b"hh:mm:ss ! Could not open OR error processing " + ini +
                    b"\r\n"))

    def test_arguments_of_any_length_are_used_whole(self):
        deep = "C:\\" + "\\".join(["LONGFOLDERNAME%02d" % i for i in range(8)])
        folder = self.tree.path("c", *deep[3:].split("\\"))
        os.makedirs(folder)
        shutil.copy(self.tree.path("c/ALT/ALT.INI"), os.path.join(folder, "A.INI"))
        result = self.tree.run("/C:" + deep + "\\a.ini")
        self.assert_success(result)
        self.assertIn(b"VORNAKEL INI File: " + deep.encode() + b"\\A.INI\r\n",
                      self.tree.log())


class Failures(RunTest):
    def test_sfpath_length(self):
        self.tree.standard_setup()
        for value, status in (("S" * 62, 0), ("", 0), ("S" * 63, 2)):
            with self.subTest(length=len(value)):
                log_before = self.tree.log() if os.path.exists(
                    self.tree.path("prog/VORNAKEL.LOG")) else b""
                result = self.tree.run(env={"SFPATH": value})
                self.assertEqual(result.returncode, status)
                if status == 2:
                    self.assertEqual(result.stdout, BANNER +
                                     b"SFPATH variable too long - 62 character max\n"
                                     + TERMINATING)
                    self.assertEqual(self.tree.log(), log_before)

    def test_log_that_cannot_be_opened(self):
        self.tree.standard_setup()
        os.mkdir(self.tree.path("prog/VORNAKEL.LOG"))
        result = self.tree.run()
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, BANNER + b"Could not open VORNAKEL.LOG\n"
                         + TERMINATING)
        log = harness.host_path(self.tree.path("prog", "VORNAKEL.LOG"))
        self.assertEqual(result.stderr, b"VORNAKEL.LOG cannot be created or "
                         b"opened in " + harness.host_path(
                             self.tree.prog).encode() + b": " + log.encode() +
                         b": " + harness.reason_text("EISDIR") +
                         b": the program keeps its log in its own folder, "
                         b"which must be writable\n")
        self.assertEqual(self.tree.read("c/FD/LASTCALL.FD"), b"")

    def test_missing_profile_stops_at_the_configuration(self):
        result = self.tree.run()
        ini = self.ini_path()
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, BANNER + LOADING +
                         b"Could not open OR error processing " + ini + b"\n" +
                         TERMINATING)
        self.assertEqual(result.stderr, b"profile SFBBS.INI not found in " +
                         harness.host_path(self.tree.prog).encode() +
                         b": create it there, beside "
                         b"the program, or name one with /C:path\n")
        self.assertEqual(normalise_log(self.tree.log()), log_block(
            HEADER, *begin_lines(ini, custom=False),
            b"hh:mm:ss - Loading Basic Configuration",
            b"hh:mm:ss - Loading VORNAKEL Configuration",
            b"hh:mm:ss ! FD_DIR not defined in " + ini,
            b"hh:mm:ss ! Could not open OR error processing " + ini))

    def test_missing_lastcall(self):
        self.tree.standard_setup()
        os.remove(self.tree.path("c/FD/LASTCALL.FD"))
        result = self.tree.run()
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, BANNER + LOADING +
                         b"Could not open LASTCALL.FD\n" + TERMINATING)
        self.assertFalse(os.path.exists(self.tree.path("c/FD/LASTCALL.FD")))
        self.assertEqual(normalise_log(self.tree.log()), log_block(
            HEADER, *begin_lines(self.ini_path(), custom=False),
            b"hh:mm:ss - Loading Basic Configuration",
            b"hh:mm:ss - Loading VORNAKEL Configuration",
            b"hh:mm:ss ! Could not open LASTCALL.FD",
            b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy"))

    def test_missing_door_file(self):
        self.tree.standard_setup(lastcall=b"UNCHANGED")
        os.remove(self.tree.path("c/SF/SFDOORS.DAT"))
        result = self.tree.run()
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, BANNER + LOADING + TERMINATING)
        self.assertEqual(self.tree.read("c/FD/LASTCALL.FD"), b"UNCHANGED")
        self.assertTrue(normalise_log(self.tree.log()).endswith(
            b"hh:mm:ss ! Could not open SFDOORS.DAT\r\n"
            b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy\r\n"))

    @unittest.skipIf(harness.RUNNER or not os.path.isfile(SHORT_FILE),
                     "needs a sysfs file that reads shorter than its size")
    def test_door_file_that_cannot_be_read_whole(self):
        # sysfs reports 4096 bytes for a file of a few: the read ends short.
        self.tree.standard_setup(lastcall=b"UNCHANGED")
        os.remove(self.tree.path("c/SF/SFDOORS.DAT"))
        os.symlink(SHORT_FILE, self.tree.path("c/SF/SFDOORS.DAT"))
        result = self.tree.run()
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, BANNER + LOADING + TERMINATING)
        self.assertEqual(self.tree.read("c/FD/LASTCALL.FD"), b"UNCHANGED")
        self.assertTrue(normalise_log(self.tree.log()).endswith(
            b"hh:mm:ss - Loading VORNAKEL Configuration\r\n"
            b"hh:mm:ss ! Could not read SFDOORS.DAT\r\n"
            b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy\r\n"))

    def test_unmapped_drive_hint(self):
        # Q: is a drive that neither Linux nor Wine has of its own, and
        # mapping C: does not map it.
        self.tree.standard_setup()
        self.tree.write("prog/SFBBS.INI", [
            "[NODE_1]", "ROOT_DIR1=C:\\SF", "", "[VORN_AKEL]", "FD_DIR=Q:\\FD"])
        result = self.tree.run()
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, BANNER + LOADING +
                         b"Could not open LASTCALL.FD\n" + TERMINATING)
        self.assertEqual(result.stderr, b"drive Q: is not mapped: set "
                         b"VORNAKEL_DRIVE_Q to the folder that holds drive Q:\n")

    # Under Wine the server opens the files, outside the private mount.
    @harness.native_only("needs a private mount of this host")
    @harness.needs(harness.private_mount_missing)
    def test_write_failure_on_a_full_file_system(self):
        self.tree.standard_setup()
        fd = self.tree.path("c/FD")
        # In a mount namespace of its own, a tmpfs of one page is filled up
        # and then holds the empty LASTCALL.FD: its first block cannot be
        # written.
        script = ('mount -t tmpfs -o size=4k tmpfs "$0" || exit 99; '
                  ': > "$0/LASTCALL.FD"; '
                  'head -c 65536 /dev/zero > "$0/FILL" 2>/dev/null; '
                  '"$@"; echo "status=$? size=$(stat -c %s "$0/LASTCALL.FD")"')
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, fd] +
                                harness.RUNNER + [self.tree.program],
                                cwd=self.tree.prog, env=self.tree.env(),
                                capture_output=True, timeout=60)
        if result.returncode == 99:
            self.skipTest("cannot mount a tmpfs here: " + result.stderr.decode())
        self.assertEqual(result.stdout, BANNER + LOADING +
                         b"Could not update LASTCALL.FD\n" + TERMINATING +
                         b"status=2 size=0\n")
        log = normalise_log(self.tree.log())
        self.assertTrue(log.endswith(
            b"hh:mm:ss - Loading VORNAKEL Configuration\r\n"
            b"hh:mm:ss ! Could not update LASTCALL.FD\r\n"
            b"hh:mm:ss * End VORNAKEL v1.00 on mm/dd/yy\r\n"), log)


class BigDoorFile(RunTest):
    def run_measured(self):
        """Seconds the run took, and its peak memory in KiB as GNU time
        reports it (a small parent, so its own size does not count)."""
        start = time.monotonic()
        result = self.tree.run(runner=["/usr/bin/time", "-f", "peak=%M"])
        elapsed = time.monotonic() - start
        self.assertEqual(result.returncode, 0, result.stderr)
        peak = int(result.stderr.decode().rsplit("peak=", 1)[1])
        return elapsed, peak

    def test_sparse_gigabyte_door_file(self):
        self.tree.standard_setup()
        small = min(self.run_measured()[0] for _ in range(3))
        path = self.tree.path("c/SF/SFDOORS.DAT")
        with open(path, "r+b") as f:
            f.truncate(1 << 30)
        runs = [self.run_measured() for _ in range(3)]
        fields = record_fields(self.tree.read("c/FD/LASTCALL.FD"))
        self.assertEqual((fields["name"], fields["city"]),
                         (b"JANE DOE", b"SPRINGFIELD"))
        # Reading a gigabyte would take a good part of a second; the caller's
        # lines are all at the start, so the run stops reading there.
        self.assertLess(min(elapsed for elapsed, _ in runs), small * 3 + 0.05)
        # Under an emulator the figure is the emulator's own.
        if not harness.SANITIZED and not harness.RUNNER:
            self.assertLess(max(peak for _, peak in runs), 8 * 1024)


if __name__ == "__main__":
    unittest.main()
