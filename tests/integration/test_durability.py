"""What makes a rewritten or new profile outlast a power failure, as the
host sees the program do it: the new content is flushed (fsync) before it
is renamed or linked into place, and the folder is flushed after that, so
that the new name is on the disk too. A crash cannot be had here; the
order of the calls is what the kernel needs for one, and the unit tests
show what the program makes of each step failing or being lost."""

import os
import re
import unittest

import harness

INI = "C:\\SF\\SFBBS.INI"

# The leak checker of the sanitized build cannot work under a tracer.
TRACED_ENV = {"ASAN_OPTIONS": "detect_leaks=0"} if harness.SANITIZED else None


@harness.native_only("traces the host's calls, which under Wine are "
                     "Wine's, not the program's")
@harness.needs(harness.tracer_missing)
class FlushedBeforeAndAfterTheName(harness.TreeTest):
    program = "vornakel-ini"

    def traced_set(self, value):
        """Sets FD_DIR and gives the calls that open, flush, rename and link
        files, each descriptor shown with its path."""
        trace = self.tree.path("trace")
        result = self.tree.run(
            "set", INI, "VORN_AKEL", "FD_DIR", value, env=TRACED_ENV,
            runner=["strace", "-f", "-y", "-o", trace, "-e",
                    "trace=fsync,fdatasync,rename,renameat,renameat2,"
                    "link,linkat"])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(trace) as f:
            return [line for line in f.read().splitlines()
                    if re.search(r"\b(fsync|fdatasync|rename\w*|link\w*)\(",
                                 line) and "= 0" in line]

    def index(self, calls, pattern):
        found = [i for i, call in enumerate(calls) if re.search(pattern, call)]
        self.assertTrue(found, "no call matches %r in %s" % (pattern, calls))
        return found[0]

    def test_a_rewrite_flushes_the_new_content_then_its_folder(self):
        self.tree.write("c/SF/SFBBS.INI", ["[VORN_AKEL]", "FD_DIR=C:\\FD"])
        folder = re.escape(self.tree.path("c", "SF"))
        calls = self.traced_set("D:\\")
        temp = r"/\.SFBBS\.INI\.[0-9a-f]{16}\.tmp"
        # The new content, in a file without a name (shown as "#INODE" of
        # the folder, deleted) where the file system makes such files, else
        # under its temporary name.
        flushed = self.index(calls, r"fsync\(\d+<" + folder + "/(#\\d+|" +
                             temp[1:] + ")>")
        renamed = self.index(calls, r"rename\w*\(.*" + temp + r".*SFBBS\.INI\"")
        folder_flushed = self.index(calls, r"fsync\(\d+<" + folder + ">")
        self.assertLess(flushed, renamed, calls)
        self.assertLess(renamed, folder_flushed, calls)
        # A name is given only after the flush, right before the rename.
        named = [i for i, call in enumerate(calls)
                 if re.search(r"linkat\(.*" + temp, call)]
        if re.search("#\\d+", calls[flushed]):
            self.assertEqual(len(named), 1, calls)
            self.assertLess(flushed, named[0], calls)
            self.assertLess(named[0], renamed, calls)
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"),
                         b"[VORN_AKEL]\r\nFD_DIR=D:\\\r\n")

    def test_a_new_profile_is_flushed_then_its_folder(self):
        os.makedirs(self.tree.path("c", "SF"))
        folder = re.escape(self.tree.path("c", "SF"))
        calls = self.traced_set("D:\\")
        flushed = self.index(calls, r"fsync\(\d+<[^>]*/SFBBS\.INI>")
        folder_flushed = self.index(calls, r"fsync\(\d+<" + folder + ">")
        self.assertLess(flushed, folder_flushed, calls)
        self.assertEqual(self.tree.read("c/SF/SFBBS.INI"),
                         b"\r\n[VORN_AKEL]\r\nFD_DIR=D:\\\r\n")


    def test_a_new_bulletin_is_flushed_named_then_its_folder(self):
        os.makedirs(self.tree.path("c", "SF"))
        log = self.tree.write("c/SF/VORNAKEL.LOG", b"")
        folder = re.escape(self.tree.path("c", "SF"))
        trace = self.tree.path("trace")
        result = self.tree.run(
            "--output", "C:\\SF\\LASTCALL.ANS", harness.host_path(log),
            program=harness.program_path("vornakel-callers"), env=TRACED_ENV,
            runner=["strace", "-f", "-y", "-o", trace, "-e",
                    "trace=fsync,fdatasync,rename,renameat,renameat2,"
                    "link,linkat,unlink,unlinkat"])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(trace) as f:
            calls = [line for line in f.read().splitlines()
                     if re.search(r"\b(fsync|fdatasync|rename\w*|link\w*|"
                                  r"unlink\w*)\(", line) and "= 0" in line]
        folder_flushed = self.index(calls, r"fsync\(\d+<" + folder + ">")
        unnamed = [i for i, call in enumerate(calls)
                   if re.search(r"fsync\(\d+<" + folder + r"/#\d+>", call)]
        if unnamed:
            # Made without a name, and given its own once whole: no other
            # name of it ever exists.
            named = self.index(calls, r"linkat\(.*LASTCALL\.ANS\"")
            self.assertLess(unnamed[0], named, calls)
            self.assertLess(named, folder_flushed, calls)
            self.assertEqual([call for call in calls if ".tmp" in call], [],
                             calls)
        else:
            flushed = self.index(calls, r"fsync\(\d+<[^>]*\.tmp>")
            linked = self.index(calls, r"link\w*\(.*LASTCALL\.ANS\"")
            self.assertLess(flushed, linked, calls)
            self.assertLess(linked, folder_flushed, calls)
        self.assertEqual(sorted(os.listdir(self.tree.path("c", "SF"))),
                         [".LASTCALL.ANS.lock", "LASTCALL.ANS", "VORNAKEL.LOG"])


if __name__ == "__main__":
    unittest.main()
