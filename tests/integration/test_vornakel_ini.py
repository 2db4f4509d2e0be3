"""vornakel-ini as a sysop's script uses it: get, get-int and set on a real
SFBBS.INI below drive C:, the exit codes and the one-line reasons."""

import os
import resource
import shlex
import stat
import subprocess
import unittest

import harness
from harness import dos

INI = "C:\\SF\\SFBBS.INI"
# The lock file that writers of SFBBS.INI take turns on; it stays.
LOCK = ".SFBBS.INI.lock"

PROFILE = ["[BBS_INFO]", "BBS_NAME=Test BBS", "SYSOP=Jane Sysop", "NODES=2",
           "MAX_USERS=12abc", "", "[NODE_1]", "ROOT_DIR1=C:\\SF\\NODE1", "",
           "[NODE_2]", "ROOT_DIR2=C:\\SF\\NODE2", "BAUD2=-9600", ""]

# What an install script does: read what is there, add VORNAKEL's section
# when it is missing, walk the nodes, rename the board.
INSTALL_SCRIPT = r"""#!/bin/sh
set -u
INI='c:\sf\sfbbs.ini'
fd=$(vornakel-ini get "$INI" VORN_AKEL FD_DIR none) || exit 1
if [ "$fd" = none ]; then
  vornakel-ini set "$INI" VORN_AKEL FD_DIR 'C:\FD' || exit 1
  echo "added FD_DIR"
fi
nodes=$(vornakel-ini get-int "$INI" BBS_INFO NODES 1) || exit 1
n=1
while [ "$n" -le "$nodes" ]; do
  echo "node $n: $(vornakel-ini get "$INI" "NODE_$n" "ROOT_DIR$n")"
  n=$((n + 1))
done
vornakel-ini set "$INI" BBS_INFO BBS_NAME 'The Night Owl' || exit 1
echo "name: $(vornakel-ini get "$INI" BBS_INFO BBS_NAME)"
echo "fd: $(vornakel-ini get "$INI" VORN_AKEL FD_DIR)"
"""

USAGE_START = b"usage: vornakel-ini get FILE SECTION KEY [DEFAULT]\n"

# Shell scripts, file modes, size limits and unmapped drives are this host's.


class IniTest(harness.TreeTest):
    program = "vornakel-ini"

    def setUp(self):
        super().setUp()
        self.profile = self.tree.write("c/SF/SFBBS.INI", PROFILE)

    def ini(self, *args, **kwargs):
        return self.tree.run(*args, **kwargs)

    def assert_output(self, result, code, out=b"", err=b""):
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (code, out, err))

    def assert_one_line_reason(self, result, code, err):
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, err)
        self.assertEqual(result.stderr.count(b"\n"), 1)

    def files_in(self, relative):
        return sorted(os.listdir(self.tree.path(relative)))


class FromAShellScript(IniTest):
    def run_script(self):
        script = self.tree.write("install.sh", INSTALL_SCRIPT.encode())
        if harness.RUNNER:
            # The script calls vornakel-ini by name; under the runner that
            # name is a script beside the program that hands it over.
            command = " ".join(shlex.quote(word) for word in
                               harness.RUNNER + [self.tree.program])
            wrapper = self.tree.write(
                "prog/vornakel-ini",
                ('#!/bin/sh\nexec %s "$@"\n' % command).encode())
            os.chmod(wrapper, 0o755)
        env = {"PATH": self.tree.prog + os.pathsep + os.environ["PATH"]}
        return subprocess.run(["/bin/sh", script],
                              cwd=self.tree.root, env=self.tree.env(env),
                              capture_output=True, timeout=60)

    def test_install_script_reads_and_sets_entries(self):
        os.chmod(self.profile, 0o640)
        result = self.run_script()
        self.assert_output(result, 0, out=(
            b"added FD_DIR\n"
            b"node 1: C:\\SF\\NODE1\n"
            b"node 2: C:\\SF\\NODE2\n"
            b"name: The Night Owl\n"
            b"fd: C:\\FD\n"))
        expected = PROFILE[:]
        expected[1] = "BBS_NAME=The Night Owl"
        expected += ["", "[VORN_AKEL]", "FD_DIR=C:\\FD"]
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), dos(*expected))
        # Windows keeps no permission bits of this kind.
        if not harness.RUNNER:
            self.assertEqual(stat.S_IMODE(os.stat(self.profile).st_mode),
                             0o640)
        self.assertEqual(self.files_in("c/SF"), [LOCK, "SFBBS.INI"])

        # A second run finds everything in place and changes no byte.
        again = self.run_script()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertNotIn(b"added", again.stdout)
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), dos(*expected))


class Lookups(IniTest):
    def test_values_defaults_and_integers(self):
        cases = [
            (["get", INI, "BBS_INFO", "SYSOP"], b"Jane Sysop\n"),
            (["get", "c:/sf/sfbbs.ini", "BBS_INFO", "SYSOP"], b"Jane Sysop\n"),
            (["get", INI, "BBS_INFO", "MISSING", "fallback"], b"fallback\n"),
            (["get", INI, "BBS_INFO", "MISSING"], b"\n"),
            (["get", INI, "bbs_info", "SYSOP", "x"], b"x\n"),
            # An empty line ends the section, so NODE_1's key is not in it.
            (["get", INI, "BBS_INFO", "ROOT_DIR1", "none"], b"none\n"),
            (["get-int", INI, "BBS_INFO", "NODES", "1"], b"2\n"),
            (["get-int", INI, "BBS_INFO", "MAX_USERS", "0"], b"12\n"),
            (["get-int", INI, "NODE_2", "BAUD2", "5"], b"0\n"),
            (["get-int", INI, "NODE_9", "BAUD9", "-5"], b"-5\n"),
        ]
        if not harness.RUNNER:
            cases.append((["get", self.profile, "BBS_INFO", "SYSOP"],
                          b"Jane Sysop\n"))
        for args, out in cases:
            with self.subTest(args=args):
                self.assert_output(self.ini(*args), 0, out=out)

    def test_a_file_that_cannot_be_read(self):
        os.makedirs(self.tree.path("c/SF/DIR.INI"))
        cases = [
            ("C:\\SF\\NONE.INI", b"no such file"),
            ("C:\\SF\\DIR.INI", b"it is not a readable file"),
        ]
        if not harness.RUNNER:
            cases.append(("D:\\SFBBS.INI", b"drive D: is not mapped: set "
                          b"VORNAKEL_DRIVE_D to the folder that holds drive "
                          b"D:"))
        for path, why in cases:
            for args in (["get", path, "S", "K", "d"],
                         ["get-int", path, "S", "K", "3"]):
                with self.subTest(args=args):
                    self.assert_one_line_reason(
                        self.ini(*args), 1,
                        b"vornakel-ini: cannot read " + path.encode() +
                        b": " + why + b"\n")


class Settings(IniTest):
    def test_set_creates_a_missing_profile(self):
        result = self.ini("set", "C:\\SF\\New.Ini", "VORN_AKEL", "FD_DIR",
                          "C:\\FD")
        self.assert_output(result, 0)
        self.assertEqual(self.tree.read("c/SF/New.Ini"),
                         dos("", "[VORN_AKEL]", "FD_DIR=C:\\FD"))

    def test_set_that_cannot_write(self):
        os.makedirs(self.tree.path("c/SF/DIR.INI"))
        before = self.tree.read("c/SF/SFBBS.INI")
        cases = [
            (["C:\\NOWHERE\\X.INI", "S", "K", "V"],
             b"cannot set K in C:\\NOWHERE\\X.INI: there is no such file and "
             b"its folder does not exist"),
            (["C:\\SF\\DIR.INI", "S", "K", "V"],
             b"cannot set K in C:\\SF\\DIR.INI: the file cannot be read; "
             b"it is left as it was"),
        ]
        if not harness.RUNNER:
            cases.append((["D:\\X.INI", "S", "K", "V"],
                          b"cannot set K in D:\\X.INI: drive D: is not "
                          b"mapped: set VORNAKEL_DRIVE_D to the folder that "
                          b"holds drive D:"))
        for args, reason in cases:
            with self.subTest(args=args):
                self.assert_one_line_reason(self.ini("set", *args), 1,
                                            b"vornakel-ini: " + reason + b"\n")
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), before)
        self.assertEqual(self.files_in("c/SF"), ["DIR.INI", "SFBBS.INI"])
        self.assertEqual(self.files_in("c/SF/DIR.INI"), [])

    def test_set_refuses_an_entry_that_would_not_read_back(self):
        # Every lookup takes the text after a line's last "=", and at most
        # 65536 bytes of it: such a value is a wrong argument, refused
        # before the profile is looked at.
        before = self.tree.read("c/SF/SFBBS.INI")
        cannot_set = b"cannot set SYSOP in C:\\SF\\SFBBS.INI: "
        cases = [
            (["BBS_INFO", "", "V"],
             b"cannot set the entry in C:\\SF\\SFBBS.INI: the key is empty"),
            (["BBS_INFO", "SYSOP", "two\nlines"],
             cannot_set + b"the section, key or value holds CR, LF or Ctrl-Z"),
            (["BBS_INFO", "SYSOP", "Where 1+1=2 always"],
             cannot_set + b"the value holds ="),
            (["BBS_INFO", "SYSOP", "A="], cannot_set + b"the value holds ="),
        ]
        # A Windows command line holds at most 32767 characters.
        if not harness.RUNNER:
            too_long = b"the value is longer than the 65536 bytes a lookup gives"
            cases += [
                (["BBS_INFO", "SYSOP", "v" * 100000], cannot_set + too_long),
                (["BBS_INFO", "SYSOP", "v" * 65537], cannot_set + too_long),
            ]
        for args, reason in cases:
            with self.subTest(args=[arg[:40] for arg in args]):
                self.assert_one_line_reason(self.ini("set", INI, *args), 2,
                                            b"vornakel-ini: " + reason + b"\n")
                self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), before)
                self.assertEqual(self.files_in("c/SF"), ["SFBBS.INI"])

    @harness.native_only("a Windows command line holds at most 32,767 "
                         "characters")
    def test_set_a_value_of_the_longest_lookup_reads_back_whole(self):
        value = "".join(chr(ord("a") + i % 26) for i in range(65536))
        result = self.ini("set", INI, "BBS_INFO", "SYSOP", value)
        self.assert_output(result, 0)
        expected = PROFILE[:]
        expected[2] = "SYSOP=" + value
        self.assertTrue(self.tree.read("c/SF/SFBBS.INI") == dos(*expected))
        result = self.ini("get", INI, "BBS_INFO", "SYSOP")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout == value.encode() + b"\n",
                        "%d bytes read back" % len(result.stdout))

    def test_set_refuses_a_profile_this_user_may_not_write(self):
        # Anyone may add files to the folder, but the profile is read-only:
        # replacing it would give it to whoever ran set. As the superuser
        # (as CI runs) the program runs as "nobody"; under Windows the file
        # has the read-only attribute.
        folder = self.tree.path("c/SF")
        for relative in ("", "c", "prog"):
            os.chmod(self.tree.path(relative), 0o755)
        os.chmod(folder, 0o777)
        before = self.tree.read("c/SF/SFBBS.INI")

        def set_as_user(value):
            drop = None
            if not harness.RUNNER and os.geteuid() == 0:
                if harness.second_user_missing():
                    self.skipTest(harness.second_user_missing())
                drop = harness.become_nobody
            return subprocess.run(
                harness.RUNNER + [self.tree.program, "set", INI, "BBS_INFO",
                                  "BBS_NAME", value],
                cwd=self.tree.prog, env=self.tree.env(), capture_output=True,
                stdin=subprocess.DEVNULL, preexec_fn=drop, timeout=60)

        os.chmod(self.profile, 0o444)
        owner = os.stat(self.profile)
        result = set_as_user("Taken Over")
        self.assertEqual((result.returncode, result.stdout), (1, b""),
                         result.stderr)
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertTrue(result.stderr.startswith(
            b"vornakel-ini: cannot set BBS_NAME in C:\\SF\\SFBBS.INI: "),
            result.stderr)
        self.assertIn(b"SFBBS.INI may not be written by this user: ",
                      result.stderr)
        self.assertTrue(result.stderr.endswith(
            b"; the file is left as it was\n"), result.stderr)
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), before)
        after = os.stat(self.profile)
        self.assertEqual((after.st_uid, after.st_gid, after.st_ino),
                         (owner.st_uid, owner.st_gid, owner.st_ino))
        self.assertEqual(self.files_in("c/SF"), ["SFBBS.INI"])

        # The same user may replace a profile that it may write.
        os.chmod(self.profile, 0o666)
        result = set_as_user("Allowed")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        expected = PROFILE[:]
        expected[1] = "BBS_NAME=Allowed"
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), dos(*expected))

    @harness.native_only("needs a limit on file sizes (RLIMIT_FSIZE), which Windows programs lack")
    def test_full_disk_leaves_the_profile_as_it_was(self):
        # A limit on file size makes writes fail the way a full disk does.
        big = dos(*(PROFILE + ["[FILLER]"] +
                    ["LINE%05d=%s" % (i, "x" * 60) for i in range(3000)]))
        self.tree.write("c/SF/SFBBS.INI", big)

        def limit_file_size(limit):
            def apply():
                    resource.setrlimit(resource.RLIMIT_FSIZE,
                                   (limit, resource.RLIM_INFINITY))
            return apply

        result = subprocess.run(
            harness.RUNNER + [self.tree.program, "set", INI, "FILLER", "NEW",
                              "1"],
            cwd=self.tree.prog, env=self.tree.env(), capture_output=True,
            preexec_fn=limit_file_size(len(big) // 2), timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertTrue(result.stderr.startswith(
            b"vornakel-ini: cannot set NEW in C:\\SF\\SFBBS.INI: "
            b"cannot write "), result.stderr)
        self.assertTrue(result.stderr.endswith(
            b": File too large; the file is left as it was\n"), result.stderr)
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), big)
        self.assertEqual(self.files_in("c/SF"), [LOCK, "SFBBS.INI"])

        # A new profile that cannot be written whole is not left behind.
        result = subprocess.run(
            harness.RUNNER + [self.tree.program, "set", "C:\\SF\\NEW.INI",
                              "S", "K", "V"],
            cwd=self.tree.prog, env=self.tree.env(), capture_output=True,
            preexec_fn=limit_file_size(5), timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"there is no such file and writing the new file ",
                      result.stderr)
        self.assertEqual(self.files_in("c/SF"),
                         [".NEW.INI.lock", LOCK, "SFBBS.INI"])


class Usage(IniTest):
    def test_help(self):
        result = self.ini("--help")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.startswith(USAGE_START), result.stdout)
        for command in (b"get-int FILE SECTION KEY DEFAULT",
                        b"set FILE SECTION KEY VALUE", b"VORNAKEL_DRIVE_X",
                        b"Exit status: 0 done, 1"):
            self.assertIn(command, result.stdout)

    def test_wrong_arguments(self):
        cases = [
            ([], b"no command given"),
            (["--hlp", "get"], b"unknown command --hlp"),
            (["put", INI, "S", "K", "V"], b"unknown command put"),
            (["get", INI, "S"], b"get takes FILE SECTION KEY [DEFAULT]"),
            (["get", INI, "S", "K", "D", "extra"],
             b"get takes FILE SECTION KEY [DEFAULT]"),
            (["get-int", INI, "S", "K"],
             b"get-int takes FILE SECTION KEY DEFAULT"),
            (["get-int", INI, "S", "K", "ten"],
             b"DEFAULT must be a number from -32768 to 32767"),
            (["get-int", INI, "S", "K", "32768"],
             b"DEFAULT must be a number from -32768 to 32767"),
            (["set", INI, "S", "K"], b"set takes FILE SECTION KEY VALUE"),
        ]
        before = self.tree.read("c/SF/SFBBS.INI")
        for args, reason in cases:
            with self.subTest(args=args):
                self.assert_output(self.ini(*args), 2,
                                   err=b"vornakel-ini: " + reason +
                                   b" (try --help)\n")
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), before)
        self.assert_output(self.ini("get-int", INI, "S", "K", "-32768"), 0,
                           out=b"-32768\n")


if __name__ == "__main__":
    unittest.main()
