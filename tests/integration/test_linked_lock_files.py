"""A lock file is never another file. The writers' lock beside a profile
(`.SFBBS.INI.lock`) or a bulletin (`.NAME.lock`) is given the file's group
and mode; were it a hard or symbolic link to another file (say a 0600 file
of root's), that file would be handed to the group. So a lock file is
opened without following a link, and one that is a link of either kind is
refused: `vornakel-ini set` and `vornakel-callers --output` end with exit 1
and say why, and the linked file, the lock's name and the file to be
written are left exactly as they were."""

import glob
import os
import stat
import unittest

import harness

# A group of no one's, numbers only, that the profile and the bulletin are
# put in (where this user may), so that a lock file given their group would
# show it.
GROUP = 47190

VICTIM = b"another file, not a lock\n"


@harness.native_only("needs POSIX links, modes and groups, which Windows "
                     "files lack")
class LinkedLockFiles(harness.TreeTest):
    program = "vornakel-ini"

    def setUp(self):
        super().setUp()
        # One call in the log, for the bulletin, from a copy of vornakel in
        # the tree.
        self.tree.standard_setup()
        self.assertEqual(self.tree.record_a_call("/N:1").returncode, 0)
        self.profile = self.tree.write("c/SF/SFBBS.INI",
                                       ["[VORN_AKEL]", "FD_DIR=C:\\FD"])
        self.bulletin = self.tree.write("c/SF/LASTCALL.ANS", b"old bulletin")
        for path in (self.profile, self.bulletin):
            os.chmod(path, 0o664)
            if os.geteuid() == 0:
                os.chown(path, -1, GROUP)
        self.victim = self.tree.write("victim", VICTIM)
        os.chmod(self.victim, 0o600)

    def facts(self, path):
        """What a change through the link would alter."""
        info = os.lstat(path)
        with open(path, "rb") as f:
            return (f.read(), stat.S_IMODE(info.st_mode), info.st_uid,
                    info.st_gid, info.st_nlink)

    def test_a_linked_lock_file_is_refused_and_left_alone(self):
        log = self.tree.beside_program("VORNAKEL.LOG").decode()
        writers = [
            ("vornakel-ini set", self.profile,
             ["set", "C:\\SF\\SFBBS.INI", "VORN_AKEL", "FD_DIR", "D:\\"],
             "vornakel-ini"),
            ("vornakel-callers --output", self.bulletin,
             ["--format", "ansi", "--output", "C:\\SF\\LASTCALL.ANS", log],
             "vornakel-callers"),
        ]
        for what, target, args, program in writers:
            folder, name = os.path.split(target)
            lock = os.path.join(folder, "." + name + ".lock")
            for kind, make in (("hard link", os.link),
                               ("symbolic link", os.symlink)):
                with self.subTest(what=what, kind=kind):
                    if os.path.lexists(lock):
                        os.remove(lock)
                    make(self.victim, lock)
                    victim_before = self.facts(self.victim)
                    target_before = self.facts(target)
                    lock_before = os.lstat(lock)
                    result = self.tree.run(
                        *args, program=harness.program_path(program))
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(("cannot lock %s: it is a %s" % (
                        lock, kind)).encode(), result.stderr)
                    self.assertEqual(result.stderr.count(b"\n"), 1,
                                     result.stderr)
                    self.assertEqual(self.facts(self.victim), victim_before)
                    self.assertEqual(self.facts(target), target_before)
                    lock_after = os.lstat(lock)
                    self.assertEqual(
                        (lock_after.st_ino, lock_after.st_mode),
                        (lock_before.st_ino, lock_before.st_mode))
                    self.assertEqual(
                        glob.glob(os.path.join(folder, "*.tmp")) +
                        glob.glob(os.path.join(folder, ".*.tmp")), [])
            # Without the link, the same write goes through.
            os.remove(lock)
            result = self.tree.run(*args, program=harness.program_path(program))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(stat.S_ISREG(os.lstat(lock).st_mode))
            self.assertEqual(os.lstat(lock).st_nlink, 1)
        self.assertEqual(self.facts(self.victim)[:2], (VICTIM, 0o600))


if __name__ == "__main__":
    unittest.main()
