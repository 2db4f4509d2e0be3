"""A rewrite keeps what the sysop set: `vornakel-ini set` and
`vornakel-callers --output` give the new file the old one's POSIX access
list and user attributes, besides its mode, owner and group, so a node user
whom only the access list lets read the profile still may. Where the new
file cannot take them, the rewrite is refused (exit 1, the reason on
standard error) and the file is left as it was."""

import errno
import os
import stat
import struct
import unittest

import harness

ACCESS_LIST = "system.posix_acl_access"
NOTE = ("user.vornakel-test", b"set by the sysop")
NODE_USER = 47201  # a user of no one's, named by the access list alone


def access_list(node_user):
    """The bytes Linux keeps for the access list of `setfacl -m u:N:r` on a
    0640 file: the owner rw, user N r, the group r, the mask r, others
    nothing (version 2, then tag, permissions and id of each entry)."""
    anyone = 0xFFFFFFFF
    entries = [(0x01, 6, anyone), (0x02, 4, node_user), (0x04, 4, anyone),
               (0x10, 4, anyone), (0x20, 0, anyone)]
    return struct.pack("<I", 2) + b"".join(
        struct.pack("<HHI", *entry) for entry in entries)


@harness.native_only("POSIX access lists and extended attributes are this "
                     "host's")
class AccessListsKept(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.tree.standard_setup()
        # A log with one call, for the bulletin, from a copy of vornakel.
        self.assertEqual(self.tree.record_a_call("/N:1").returncode, 0)
        log = self.tree.beside_program("VORNAKEL.LOG").decode()
        self.profile = self.tree.write("c/SF/SFBBS.INI",
                                       ["[VORN_AKEL]", "FD_DIR=C:\\FD"])
        self.bulletin = self.tree.write("c/SF/LASTCALL.ANS", b"old bulletin")
        self.writers = [
            ("vornakel-ini set", self.profile, "vornakel-ini",
             ["set", "C:\\SF\\SFBBS.INI", "VORN_AKEL", "FD_DIR", "D:\\"]),
            ("vornakel-callers --output", self.bulletin, "vornakel-callers",
             ["--format", "ansi", "--output", "C:\\SF\\LASTCALL.ANS", log]),
        ]
        for _, path, _, _ in self.writers:
            os.chmod(path, 0o640)
            try:
                os.setxattr(path, ACCESS_LIST, access_list(NODE_USER))
                os.setxattr(path, *NOTE)
            except OSError as error:
                if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
                    self.skipTest("the file system of %s takes no access "
                                  "lists or user attributes (%s)" % (
                                      self.tree.root, error.strerror))
                raise

    def attributes(self, path):
        return {name: os.getxattr(path, name)
                for name in sorted(os.listxattr(path))}

    def test_both_rewrites_keep_the_access_list(self):
        for what, path, program, args in self.writers:
            with self.subTest(what):
                before = self.tree.read(os.path.relpath(path, self.tree.root))
                result = self.tree.run(*args,
                                       program=harness.program_path(program))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotEqual(self.tree.read(
                    os.path.relpath(path, self.tree.root)), before)
                self.assertEqual(self.attributes(path), {
                    ACCESS_LIST: access_list(NODE_USER), NOTE[0]: NOTE[1]})
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)

    @harness.needs(harness.tracer_missing)
    def test_a_rewrite_that_cannot_keep_them_is_refused(self):
        # The host's refusal of every attribute, as a file system that
        # takes none would give it, injected by the tracer.
        env = {"ASAN_OPTIONS": "detect_leaks=0"} if harness.SANITIZED else None
        refusing = ["strace", "-f", "-o", os.devnull, "-e", "trace=fsetxattr",
                    "-e", "inject=fsetxattr:error=EOPNOTSUPP"]
        for what, path, program, args in self.writers:
            with self.subTest(what):
                relative = os.path.relpath(path, self.tree.root)
                before = self.tree.read(relative)
                result = self.tree.run(
                    *args, program=harness.program_path(program), env=env,
                    runner=refusing)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(
                    b"the new file cannot keep what " + path.encode() +
                    b" has: its access list (system.posix_acl_access), whose "
                    b"users and groups would lose their access: Operation "
                    b"not supported", result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 1)
                self.assertEqual(self.tree.read(relative), before)
                self.assertEqual(self.attributes(path), {
                    ACCESS_LIST: access_list(NODE_USER), NOTE[0]: NOTE[1]})
                folder = os.path.dirname(path)
                self.assertEqual(
                    [name for name in os.listdir(folder)
                     if name.endswith(".tmp")], [])


if __name__ == "__main__":
    unittest.main()
