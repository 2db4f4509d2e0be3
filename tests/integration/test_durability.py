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
        flushed = self.index(calls, r"fsync\(\d+<[^>]*" + temp + ">")
        renamed = self.index(calls, r"rename\w*\(.*" + temp + r".*SFBBS\.INI\"")
        folder_flushed = self.index(calls, r"fsync\(\d+<" + folder + ">")
        self.assertLess(flushed, renamed, calls)
        self.assertLess(renamed, folder_flushed, calls)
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


if __name__ == "__main__":
    unittest.main()
