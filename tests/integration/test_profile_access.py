"""Who can hold `vornakel-ini set` up, and who can still read the profile
after it: the writers' lock waits at most 10 seconds and is open to the
profile's owner and group alone, and a rewrite keeps the profile in its
group or is refused."""

import contextlib
import fcntl
import functools
import grp
import os
import shutil
import stat
import subprocess
import time
import unittest

import harness
from harness import dos

INI = "C:\\SF\\SFBBS.INI"
PROFILE = ["[BBS_INFO]", "BBS_NAME=Test BBS", "", "[VORN_AKEL]",
           "FD_DIR=C:\\FD", ""]

# Throwaway ids, numbers only (no entry in /etc/passwd is needed): the
# profile's group, its owner, a member who writes it, a member who reads
# it (the node user), and a user outside the group.
GROUP = 47100
OWNER = 47101
WRITER = 47102
READER = 47103
OUTSIDER = 47104

# File modes, ownership and this host's flock are POSIX matters.
NATIVE_ONLY = harness.native_only(
    "needs POSIX file modes, owners and flock locks, which Windows files lack")


@functools.cache
def other_ids_missing():
    """The superuser can run a program under other user and group ids."""
    if os.geteuid() != 0:
        return "running as other users needs root"
    if not shutil.which("setpriv"):
        return "setpriv is not installed"
    result = subprocess.run(
        ["setpriv", "--reuid=%d" % OWNER, "--regid=%d" % OWNER,
         "--clear-groups", "true"], capture_output=True,
        stdin=subprocess.DEVNULL, timeout=30)
    if result.returncode != 0:
        return "root cannot take other user ids here (setpriv: %s)" % (
            result.stderr.decode(errors="replace").strip() or "failed")
    return None


def as_user(uid, gid, groups=()):
    """The command prefix that runs a program as `uid`, `gid` and the
    supplementary `groups` only."""
    supplementary = ("--groups=" + ",".join(str(g) for g in groups)
                     if groups else "--clear-groups")
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, supplementary,
            "--"]


def group_text(gid):
    """The group as the programs name it."""
    try:
        return "%s (gid %d)" % (grp.getgrgid(gid).gr_name, gid)
    except KeyError:
        return "gid %d" % gid


@contextlib.contextmanager
def lock_held(path):
    """Holds the exclusive flock of `path`, as a reader that may open the
    lock file (or a writer that hangs) would."""
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o600)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        yield
    finally:
        os.close(fd)


def ownership(path):
    info = os.stat(path)
    return (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode))


class AccessTest(harness.TreeTest):
    program = "vornakel-ini"

    def setUp(self):
        super().setUp()
        self.folder = self.tree.path("c/SF")
        os.makedirs(self.folder)
        self.profile = self.tree.path("c/SF/SFBBS.INI")
        self.lock = self.tree.path("c/SF/.SFBBS.INI.lock")

    def fresh_profile(self, mode, uid=None, gid=None):
        """SFBBS.INI alone in its folder, with `mode`, owner and group."""
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        self.tree.write("c/SF/SFBBS.INI", PROFILE)
        if uid is not None:
            os.chown(self.profile, uid, gid)
        os.chmod(self.profile, mode)

    def ini(self, *args, user=(), umask=None):
        def set_umask():
            os.umask(umask)
        return subprocess.run(
            list(user) + [self.tree.program] + list(args), cwd=self.tree.prog,
            env=self.tree.env(), stdin=subprocess.DEVNULL, capture_output=True,
            preexec_fn=set_umask if umask is not None else None, timeout=60)

    def files(self):
        return sorted(os.listdir(self.folder))


@NATIVE_ONLY
class WritersLockWait(AccessTest):
    def test_a_held_lock_ends_set_after_ten_seconds(self):
        self.tree.write("c/SF/SFBBS.INI", PROFILE)
        before = self.tree.read("c/SF/SFBBS.INI")
        # what, the profile, its lock file, the line on standard error (the
        # profile path as given). Both run at once.
        cases = [
            ("a rewrite", INI, ".SFBBS.INI.lock",
             b"vornakel-ini: cannot set BBS_NAME in C:\\SF\\SFBBS.INI: "
             b"another writer has held .SFBBS.INI.lock for 10 s; the file is "
             b"left as it was\n"),
            ("a new profile", "C:\\SF\\NEW.INI", ".NEW.INI.lock",
             b"vornakel-ini: cannot set BBS_NAME in C:\\SF\\NEW.INI: there is "
             b"no such file and no lock could be had to create it: another "
             b"writer has held .NEW.INI.lock for 10 s\n"),
        ]
        with contextlib.ExitStack() as held:
            for _, _, lock, _ in cases:
                held.enter_context(lock_held(os.path.join(self.folder, lock)))
            began = time.monotonic()
            runs = [subprocess.Popen(
                [self.tree.program, "set", path, "BBS_INFO", "BBS_NAME",
                 "Held Up"], cwd=self.tree.prog, env=self.tree.env(),
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE) for _, path, _, _ in cases]
            for (what, _, _, err), run in zip(cases, runs):
                with self.subTest(what):
                    out, got = run.communicate(timeout=60)
                    waited = time.monotonic() - began
                    self.assertEqual((run.returncode, out, got), (1, b"", err))
                    self.assertGreaterEqual(waited, 10.0)
                    self.assertLess(waited, 12.5)
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), before)
        self.assertEqual(self.files(),
                         [".NEW.INI.lock", ".SFBBS.INI.lock", "SFBBS.INI"])
        # Free again, the same set goes through at once.
        result = self.ini("set", INI, "BBS_INFO", "BBS_NAME", "Held Up")
        self.assertEqual((result.returncode, result.stderr), (0, b""))


@NATIVE_ONLY
@harness.needs(other_ids_missing)
class LockFileAccess(AccessTest):
    def test_the_lock_file_has_the_profile_group_and_no_access_for_others(self):
        # profile mode, the lock file before (None: none yet; else mode and
        # owner, group root), the lock file's mode and group after. The
        # umask would leave no group write, so the modes are set as such.
        cases = [
            (0o644, None, 0o640, GROUP),
            (0o600, None, 0o600, GROUP),
            (0o666, None, 0o660, GROUP),
            (0o664, None, 0o660, GROUP),
            (0o755, None, 0o640, GROUP),
            # A lock file of the writer's own follows the profile.
            (0o644, (0o644, 0), 0o640, GROUP),
            (0o660, (0o666, 0), 0o660, GROUP),
            # Another user's is left as it is.
            (0o644, (0o644, OUTSIDER), 0o644, 0),
        ]
        for mode, lock_before, lock_mode, lock_group in cases:
            with self.subTest(mode=oct(mode), lock_before=lock_before):
                self.fresh_profile(mode, 0, GROUP)
                if lock_before:
                    self.tree.write("c/SF/.SFBBS.INI.lock", b"")
                    os.chown(self.lock, lock_before[1], 0)
                    os.chmod(self.lock, lock_before[0])
                result = self.ini("set", INI, "BBS_INFO", "BBS_NAME", "New",
                                  umask=0o077)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(ownership(self.lock)[1:],
                                 (lock_group, lock_mode))
                self.assertEqual(ownership(self.profile), (0, GROUP, mode))

    def test_a_reader_outside_the_group_cannot_open_the_lock(self):
        for name in (self.tree.root, self.tree.path("c"), self.tree.prog):
            os.chmod(name, 0o755)
        os.chmod(self.folder, 0o755)
        self.fresh_profile(0o644, 0, GROUP)
        result = self.ini("set", INI, "BBS_INFO", "BBS_NAME", "New")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        opener = ("import os, sys\n"
                  "try:\n"
                  "    os.open(sys.argv[1], os.O_RDONLY)\n"
                  "except PermissionError:\n"
                  "    sys.exit(3)\n")
        # (user, group, supplementary groups), and whether it may open it.
        for ids, may_open in (((OUTSIDER, OUTSIDER, ()), False),
                              ((READER, READER, (GROUP,)), True)):
            with self.subTest(ids=ids):
                opened = subprocess.run(
                    as_user(*ids) + ["python3", "-c", opener, self.lock],
                    capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
                self.assertEqual(opened.returncode, 0 if may_open else 3,
                                 opened.stderr)
                # The profile itself stays readable by both.
                read = self.ini("get", INI, "BBS_INFO", "BBS_NAME",
                                user=as_user(*ids))
                self.assertEqual((read.returncode, read.stdout, read.stderr),
                                 (0, b"New\n", b""))


@NATIVE_ONLY
@harness.needs(other_ids_missing)
class GroupKept(AccessTest):
    def setUp(self):
        super().setUp()
        # Every user may reach the tree and add files beside the profile.
        for name in (self.tree.root, self.tree.path("c"), self.tree.prog):
            os.chmod(name, 0o755)
        os.chmod(self.folder, 0o777)

    def test_a_group_member_rewrite_leaves_it_readable_by_the_group(self):
        writer = as_user(WRITER, WRITER, (GROUP,))
        reader = as_user(READER, READER, (GROUP,))
        for mode in (0o660, 0o664, 0o670):
            with self.subTest(mode=oct(mode)):
                self.fresh_profile(mode, OWNER, GROUP)
                result = self.ini("set", INI, "BBS_INFO", "BBS_NAME",
                                  "The Night Owl", user=writer)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (0, b"", b""))
                expected = PROFILE[:]
                expected[1] = "BBS_NAME=The Night Owl"
                self.assertEqual(self.tree.read("c/SF/SFBBS.INI"),
                                 dos(*expected))
                # The owner cannot be given away by a user; the group stays.
                self.assertEqual(ownership(self.profile),
                                 (WRITER, GROUP, mode))
                read = self.ini("get", INI, "BBS_INFO", "BBS_NAME",
                                user=reader)
                self.assertEqual((read.returncode, read.stdout, read.stderr),
                                 (0, b"The Night Owl\n", b""))

    def test_a_group_that_cannot_be_kept(self):
        # The writer owns the profile but is no member of its group, so the
        # new file cannot have that group. Refused when the group had
        # access that others lack; otherwise written, in the writer's group.
        writer = as_user(WRITER, WRITER, ())
        refusal = (b"vornakel-ini: cannot set BBS_NAME in C:\\SF\\SFBBS.INI: "
                   b"the new file cannot keep the group " +
                   group_text(GROUP).encode() + b" of " +
                   self.profile.encode() + b", whose members would lose "
                   b"their access: " + harness.reason_text("EPERM") +
                   b"; the file is left as it was\n")
        for mode, refused in ((0o660, True), (0o640, True), (0o664, True),
                              (0o670, True), (0o600, False), (0o606, False),
                              (0o666, False), (0o644, False)):
            with self.subTest(mode=oct(mode)):
                self.fresh_profile(mode, WRITER, GROUP)
                before = self.tree.read("c/SF/SFBBS.INI")
                inode = os.stat(self.profile).st_ino
                result = self.ini("set", INI, "BBS_INFO", "BBS_NAME",
                                  "Taken Away", user=writer)
                if refused:
                    self.assertEqual((result.returncode, result.stdout,
                                      result.stderr), (1, b"", refusal))
                    self.assertEqual(self.tree.read("c/SF/SFBBS.INI"), before)
                    self.assertEqual(ownership(self.profile),
                                     (WRITER, GROUP, mode))
                    self.assertEqual(os.stat(self.profile).st_ino, inode)
                else:
                    self.assertEqual((result.returncode, result.stdout,
                                      result.stderr), (0, b"", b""))
                    self.assertIn(b"BBS_NAME=Taken Away\r\n",
                                  self.tree.read("c/SF/SFBBS.INI"))
                    self.assertEqual(ownership(self.profile),
                                     (WRITER, WRITER, mode))
                self.assertEqual(self.files(),
                                 [".SFBBS.INI.lock", "SFBBS.INI"])


if __name__ == "__main__":
    unittest.main()
