"""The profile writer's bytes through `vornakel-ini set`, so the same table
holds for every build of the programs (natively and under Wine)."""

import os
import unittest

import harness

# before (None: no file), section, key, value, after
CASES = [
    ("a new file has three lines", None, "S", "K", "V",
     b"\r\n[S]\r\nK=V\r\n"),
    ("absent key goes before the empty line ending the section",
     b"[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n", "S", "K", "V",
     b"[S]\r\nA=1\r\nK=V\r\n\r\n[T]\r\nB=2\r\n"),
    ("present key: first line replaced, later duplicate kept",
     b"[S]\r\nK=1\r\nX=2\r\nK=3\r\n\r\n", "S", "K", "V",
     b"[S]\r\nK=V\r\nX=2\r\nK=3\r\n\r\n"),
    ("absent section is appended", b"[T]\r\nB=2\r\n", "S", "K", "V",
     b"[T]\r\nB=2\r\n\r\n[S]\r\nK=V\r\n"),
    ("NAME replaces a NAMES line that comes first",
     b"[S]\r\nNAMES=1\r\nNAME=2\r\n", "S", "NAME", "V",
     b"[S]\r\nNAME=V\r\nNAME=2\r\n"),
    ("NAMES does not match a NAME line", b"[S]\r\nNAME=1\r\n", "S", "NAMES",
     "V", b"[S]\r\nNAME=1\r\nNAMES=V\r\n"),
    ("last line without a line break is kept", b"[S]\r\nA=1", "S", "K", "V",
     b"[S]\r\nA=1\r\nK=V\r\n"),
    ("everything after a Ctrl-Z is dropped",
     b"[S]\r\nA=1\r\n\x1a[T]\r\nB=2\r\n", "S", "K", "V",
     b"[S]\r\nA=1\r\nK=V\r\n"),
    ("header on the last line", b"[T]\r\nB=2\r\n[S]\r\n", "S", "K", "V",
     b"[T]\r\nB=2\r\n[S]\r\nK=V\r\n"),
    ("LF-only lines end in CR LF afterwards", b"[S]\nA=1\n\n[T]\nB=2\n", "S",
     "A", "V", b"[S]\r\nA=V\r\n\r\n[T]\r\nB=2\r\n"),
    ("a value with blanks stays as given", b"[S]\r\nK=1\r\n", "S", "K",
     " A  B ", b"[S]\r\nK= A  B \r\n"),
]


class ProfileRewrite(harness.TreeTest):
    program = "vornakel-ini"

    def test_rewrite_table(self):
        for what, before, section, key, value, after in CASES:
            with self.subTest(what):
                folder = self.tree.path("c", "Sf")
                os.makedirs(folder, exist_ok=True)
                for name in os.listdir(folder):
                    os.remove(os.path.join(folder, name))
                if before is not None:
                    self.tree.write("c/Sf/SfBbs.Ini", before)
                result = self.tree.run("set", "C:\\SF\\SFBBS.INI", section, key,
                                       value)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (0, b"", b""))
                # An existing profile keeps its name; a new one is named as
                # given. Nothing else is left in the folder but the writers'
                # lock file.
                name = "SfBbs.Ini" if before is not None else "SFBBS.INI"
                self.assertEqual(sorted(os.listdir(folder)),
                                 ["." + name + ".lock", name])
                self.assertEqual(self.tree.read("c/Sf/" + name), after)


if __name__ == "__main__":
    unittest.main()
