"""The banner on a real terminal: drawn in UTF-8 when the terminal's locale
uses UTF-8, raw code page 437 bytes otherwise and when redirected."""

import unittest

import harness

FRAME_CP437 = [b"\xd5", b"\xcd", b"\xb8", b"\xb3", b"\xd4", b"\xbe"]
FRAME_UTF8 = ["\u2552", "\u2550", "\u2555", "\u2502", "\u2558", "\u255b"]


class Console(harness.TreeTest):
    def run_on_terminal(self, locale):
        status, output = self.tree.run_on_terminal([self.tree.program], locale)
        self.assertEqual(status, 0)
        return output

    @unittest.skipIf(harness.RUNNER, "a pseudo-terminal of this host")
    @harness.needs(harness.pseudo_terminal_missing)
    def test_utf8_terminal_draws_the_frame(self):
        self.tree.standard_setup()
        text = self.run_on_terminal("C.UTF-8").decode("utf-8")
        top = "\x1b[1;37;44m\u2552" + "\u2550" * 32 + "\u2555\x1b[0;37;40m"
        bottom = "\x1b[1;37;44m\u2558" + "\u2550" * 32 + "\u255b\x1b[0;37;40m"
        self.assertIn(top, text)
        self.assertIn(bottom, text)
        self.assertIn("\u2502         VORNAKEL v1.00         \u2502", text)
        for raw in FRAME_CP437:
            self.assertNotIn(raw.decode("latin-1"), text)
        self.assertIn("LASTCALL.FD updated successfully", text)

    @unittest.skipIf(harness.RUNNER, "a pseudo-terminal of this host")
    @harness.needs(harness.pseudo_terminal_missing)
    def test_other_terminal_gets_the_raw_bytes(self):
        self.tree.standard_setup()
        output = self.run_on_terminal("C")
        self.assertIn(b"\xd5" + b"\xcd" * 32 + b"\xb8", output)
        self.assertNotIn("\u2552".encode(), output)

    def test_redirected_output_is_raw_even_under_utf8(self):
        self.tree.standard_setup()
        result = self.tree.run(env={"LC_ALL": "C.UTF-8"})
        self.assertEqual(result.returncode, 0)
        for raw in FRAME_CP437:
            self.assertIn(raw, result.stdout)
        for drawn in FRAME_UTF8:
            self.assertNotIn(drawn.encode(), result.stdout)


if __name__ == "__main__":
    unittest.main()
