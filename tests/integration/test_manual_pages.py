"""The manual pages: each renders without a warning, has the sections a
sysop looks for, and names every option its program's usage names."""

import os
import re
import shutil
import subprocess
import unittest

import harness

MAN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                       "man")
PAGES = ["vornakel.1", "vornakel-ini.1", "vornakel-lastcall.1",
         "vornakel-callers.1"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "EXIT STATUS",
            "EXAMPLES", "SEE ALSO"]


def render(page):
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    return subprocess.run(["man", "--warnings", "-l", page], env=env,
                          stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60)


@unittest.skipUnless(shutil.which("man"), "man is not installed")
class ManualPages(unittest.TestCase):
    def test_pages_render_cleanly_with_their_sections(self):
        for name in PAGES:
            with self.subTest(name):
                result = render(os.path.join(MAN_DIR, name))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                text = result.stdout.decode("utf-8")
                headings = re.findall(r"^([A-Z][A-Z ]+)$", text, re.M)
                for section in SECTIONS:
                    self.assertIn(section, headings)
                self.assertIn("VORNAKEL_DRIVE_X", text)

    def test_vornakel_page_names_the_switches_files_and_variables(self):
        text = render(os.path.join(MAN_DIR, "vornakel.1")).stdout.decode()
        for word in ["/N:node", "/C:profile", "SFBBS.INI", "VORNAKEL.LOG",
                     "SFDOORS.DAT", "LASTCALL.FD", "FD_DIR", "SFPATH", "TZ"]:
            self.assertIn(word, text)

    def test_pages_name_where_the_package_puts_the_examples(self):
        places = {
            "vornakel.1": ["/usr/share/doc/vornakel/",
                           "/usr/share/doc/vornakel/examples/bbs-nodes.sh",
                           "examples/dosbox/",
                           "/usr/share/doc/vornakel/examples/vornakel.logrotate"],
            "vornakel-ini.1": ["/usr/share/doc/vornakel/"],
            "vornakel-lastcall.1": ["/usr/share/doc/vornakel/"],
        }
        for name, words in places.items():
            with self.subTest(name):
                # Wide, so that no path is broken at a line's end.
                env = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")
                text = subprocess.run(
                    ["man", "-l", os.path.join(MAN_DIR, name)], env=env,
                    stdin=subprocess.DEVNULL, capture_output=True,
                    check=True, timeout=60).stdout.decode()
                for word in words:
                    self.assertIn(word, text)

    def test_every_option_of_a_usage_is_documented(self):
        for program, page in [("vornakel-lastcall", "vornakel-lastcall.1"),
                              ("vornakel-ini", "vornakel-ini.1"),
                              ("vornakel-callers", "vornakel-callers.1")]:
            path = harness.program_path(program)
            if not os.path.exists(path):
                continue  # that program is not part of this build
            with self.subTest(program):
                usage = subprocess.run(
                    harness.RUNNER + [path, "--help"], capture_output=True,
                    stdin=subprocess.DEVNULL, timeout=60).stdout.decode()
                text = render(os.path.join(MAN_DIR, page)).stdout.decode()
                words = set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", usage))
                words |= {w for w in ("get", "get-int", "set")
                          if re.search(r"\b%s\b" % w, usage)}
                self.assertTrue(words, usage)
                for word in sorted(words):
                    self.assertRegex(text, r"(?<![\w-])%s(?![\w-])" %
                                     re.escape(word))


if __name__ == "__main__":
    unittest.main()
