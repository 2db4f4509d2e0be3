"""vornakel-lastcall driven as a sysop would: the record that vornakel wrote,
shown as text and as JSON, and every way the file can be unusable."""

import datetime
import json
import os
import shutil
import struct
import subprocess
import time
import unittest

import harness

LASTCALL = harness.program_path("vornakel-lastcall")


def record(name=b"JANE DOE", city=b"SPRINGFIELD", node=1, speed=28800,
           level=10, user=12, stamp=0, name_length=None, city_length=None):
    """The 84 bytes of a LASTCALL.FD record."""
    return (bytes([len(name) if name_length is None else name_length])
            + name.ljust(30, b"\0")
            + bytes([len(city) if city_length is None else city_length])
            + city.ljust(40, b"\0")
            + struct.pack("<HHHHi", node, speed, level, user, stamp))


def text_of(name, city, user, level, speed, node, when):
    return ("User name:      %s\nFrom:           %s\nUser number:    %d\n"
            "Security level: %d\nSpeed:          %d\nNode:           %d\n"
            "Call time:      %s\n" % (name, city, user, level, speed, node,
                                      when)).encode("latin-1")


def clock_text(seconds, separator=" "):
    moment = (datetime.datetime(1970, 1, 1)
              + datetime.timedelta(seconds=seconds))
    return moment.isoformat(separator)


class LastCallTest(harness.TreeTest):
    def show(self, *args, env=None):
        return self.tree.run(*args, program=LASTCALL, env=env)

    def assert_one_error_line(self, result, status, *fragments):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertTrue(result.stderr.startswith(b"vornakel-lastcall: "),
                        result.stderr)
        self.assertTrue(result.stderr.endswith(b"\n"), result.stderr)
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        for fragment in fragments:
            self.assertIn(fragment, result.stderr)


class RecordWrittenByVornakel(LastCallTest):
    def run_vornakel(self, zone):
        # The program reads a coarser clock, which may lag by a tick.
        before = int(time.time()) - 1
        result = self.tree.run("/N:1", env={"TZ": zone})
        after = int(time.time())
        self.assertEqual(result.returncode, 0, result.stdout)
        return before, after

    def test_text_and_json_show_the_caller_and_the_local_clock_time(self):
        # Stored in mixed case with data after the record, as FrontDoor
        # keeps it; shown through the DOS path on drive C:.
        self.tree.standard_setup(fd_dir="Fd", lastcall=bytes(range(200)))
        before, after = self.run_vornakel("EST5")
        # Another zone for the viewer: the stored clock time is shown as it
        # is, never shifted again.
        viewer_env = {"TZ": "JST-9"}

        as_json = self.show("--json", "C:\\FD\\LASTCALL.FD", env=viewer_env)
        self.assertEqual(as_json.returncode, 0, as_json.stderr)
        self.assertEqual(as_json.stderr, b"")
        self.assertEqual(as_json.stdout.count(b"\n"), 1)
        shown = json.loads(as_json.stdout)
        stamp = shown.pop("call_time_seconds")
        self.assertGreaterEqual(stamp, before - 5 * 3600)
        self.assertLessEqual(stamp, after - 5 * 3600)
        self.assertEqual(shown, {
            "name": "JANE DOE", "city": "SPRINGFIELD", "user_number": 12,
            "security_level": 10, "speed": 28800, "node": 1,
            "call_time": clock_text(stamp, "T")})

        as_text = self.show("c:/fd/lastcall.fd", env=viewer_env)
        self.assertEqual(as_text.returncode, 0, as_text.stderr)
        self.assertEqual(as_text.stderr, b"")
        self.assertEqual(as_text.stdout, text_of(
            "JANE DOE", "SPRINGFIELD", 12, 10, 28800, 1, clock_text(stamp)))

    def test_caller_texts_with_code_page_bytes_and_quotes(self):
        name = b'JOS\x82 "JOE" \\ O\x27NEIL'
        city = b"K\x94LN \xcd%s%n"
        doors = harness.door_lines()
        self.tree.standard_setup(doors=[])
        self.tree.write("c/SF/SFDOORS.DAT", b"".join(
            line + b"\r\n" for line in
            [d.encode("latin-1") for d in doors[:1]] + [name]
            + [d.encode("latin-1") for d in doors[2:31]] + [city]))
        self.run_vornakel("UTC0")
        path = self.tree.path("c", "FD", "LASTCALL.FD")

        shown = json.loads(self.show(path, "--json").stdout)
        self.assertEqual(shown["name"], 'JOS\u00e9 "JOE" \\ O\'NEIL')
        self.assertEqual(shown["city"], "K\u00f6LN \u2550%s%n")

        # Redirected, the text keeps the stored code page 437 bytes.
        as_text = self.show(path).stdout
        self.assertIn(b"User name:      " + name + b"\n", as_text)
        self.assertIn(b"From:           " + city + b"\n", as_text)


class StoredRecords(LastCallTest):
    def test_extreme_values_and_control_bytes(self):
        data = record(name=b"A\x1b[2JB\x00", city=b"Z" * 40, node=65535,
                      speed=0, level=255, user=65535, stamp=-2**31)
        self.tree.write("c/LASTCALL.FD", data)
        as_text = self.show("C:\\LASTCALL.FD")
        self.assertEqual(as_text.stdout, text_of(
            "A\\x1B[2JB\\x00", "Z" * 40, 65535, 255, 0, 65535,
            "1901-12-13 20:45:52"))
        shown = json.loads(self.show("C:\\LASTCALL.FD", "--json").stdout)
        self.assertEqual(shown["name"], "A\x1b[2JB\x00")
        self.assertEqual(shown["call_time"], "1901-12-13T20:45:52")
        self.assertEqual(shown["call_time_seconds"], -2**31)

    def test_unusable_files_give_one_line_and_status_1(self):
        good = record()
        cases = [
            ("missing", None, "C:\\FD\\LASTCALL.FD", [b"no such file"]),
            ("unmapped drive", None, "Q:\\FD\\LASTCALL.FD",
             [b"Q:\\FD\\LASTCALL.FD", b"VORNAKEL_DRIVE_Q"]),
            ("1 byte", b"\0", "C:\\FD\\LASTCALL.FD",
             [b"holds only 1 byte", b"needs 84"]),
            ("83 bytes", good[:83], "C:\\FD\\LASTCALL.FD",
             [b"holds only 83 bytes", b"needs 84"]),
            ("name length 31", record(name_length=31), "C:\\FD\\LASTCALL.FD",
             [b"name length 31"]),
            ("city length 41", record(city_length=41), "C:\\FD\\LASTCALL.FD",
             [b"city length 41"]),
            ("a directory", b"", "C:\\FD", [b"C:\\FD: cannot be opened"]),
        ]
        for label, content, path, fragments in cases:
            with self.subTest(label):
                lastcall = self.tree.path("c", "FD", "LASTCALL.FD")
                if os.path.exists(lastcall):
                    os.remove(lastcall)
                os.makedirs(self.tree.path("c", "FD"), exist_ok=True)
                if content is not None:
                    self.tree.write("c/FD/LASTCALL.FD", content)
                for args in ([path], [path, "--json"]):
                    self.assert_one_error_line(self.show(*args), 1,
                                               path.encode(), *fragments)

    def test_another_file_given_for_it_is_told_as_what_it_looks_like(self):
        # The files a sysop may name by mistake, each as the programs make
        # them: the log of a real run, the profile, the door file.
        self.tree.standard_setup()
        self.assertEqual(self.tree.run("/N:1").returncode, 0)
        cases = [
            (self.tree.path("prog", "VORNAKEL.LOG"),
             "VORNAKEL.LOG, vornakel's activity log"),
            (self.tree.path("prog", "SFBBS.INI"),
             "a profile such as SFBBS.INI"),
            (self.tree.path("c", "SF", "SFDOORS.DAT"),
             "a door file such as SFDOORS.DAT (a user number on line 1)"),
        ]
        for host, look in cases:
            with self.subTest(host):
                host = harness.host_path(host)
                for args in ([host], [host, "--json"]):
                    result = self.show(*args)
                    self.assertEqual((result.returncode, result.stdout),
                                     (1, b""))
                    self.assertEqual(result.stderr.decode(), (
                        "vornakel-lastcall: %s: is not a LASTCALL.FD record; "
                        "it looks like %s: name FrontDoor's LASTCALL.FD, in "
                        "the folder that FD_DIR gives in SFBBS.INI\n"
                        % (host, look)))

    def test_an_empty_file_or_zero_bytes_is_no_caller_yet(self):
        # What a LASTCALL.FD holds before anyone called (FrontDoor creates
        # it empty): not a caller of 1970 with no name, and no error.
        cases = [("empty", b""), ("84 zero bytes", bytes(84)),
                 ("zero bytes and a tail", bytes(84) + b"TAIL")]
        for label, content in cases:
            with self.subTest(label):
                self.tree.write("c/FD/LASTCALL.FD", content)
                shown = self.show("C:\\FD\\LASTCALL.FD")
                self.assertEqual(
                    (shown.returncode, shown.stdout, shown.stderr),
                    (0, b"no caller recorded yet\n", b""))
                as_json = self.show("C:\\FD\\LASTCALL.FD", "--json")
                self.assertEqual(
                    (as_json.returncode, as_json.stdout, as_json.stderr),
                    (0, b"null\n", b""))
                self.assertIsNone(json.loads(as_json.stdout))

    def test_usage(self):
        shown = self.show("--help")
        self.assertEqual(shown.returncode, 0)
        self.assertEqual(shown.stderr, b"")
        self.assertTrue(shown.stdout.startswith(
            b"usage: vornakel-lastcall FILE [--json]\n"))
        self.assertIn(b"--json", shown.stdout)
        self.tree.write("c/LASTCALL.FD", record())
        for args, fragment in [((), b"no FILE"),
                               (("--jsn", "C:\\LASTCALL.FD"), b"--jsn"),
                               (("C:\\LASTCALL.FD", "C:\\LASTCALL.FD"),
                                b"more than one")]:
            with self.subTest(args=args):
                self.assert_one_error_line(self.show(*args), 2, fragment)
        # After "--" a name that looks like an option is a file.
        self.tree.write("prog/-x", record())
        self.assertEqual(self.show("--", "-x").returncode, 0)


SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def json_scripts(text, indent):
    """The shell lines of `text` that pipe vornakel-lastcall --json into a
    program, each as one script (up to the line that closes its quote)."""
    scripts, lines = [], text.splitlines()
    for at, line in enumerate(lines):
        if line.strip().startswith("vornakel-lastcall --json"):
            script = []
            for part in lines[at:]:
                script.append(part[indent:])
                if part.endswith("'") and len(script) > 1:
                    break
            scripts.append("\n".join(script) + "\n")
    return scripts


@harness.native_only("runs the shell scripts the documents show, with python3 of this host")
class DocumentedScripts(LastCallTest):
    """The scripts the README and the manual page show, run as given on a
    file with no caller yet and on one with a caller."""

    def run_script(self, script):
        lastcall = self.tree.path("c", "FD", "LASTCALL.FD")
        env = dict(os.environ,
                   PATH=harness.BIN_DIR + os.pathsep + os.environ["PATH"])
        return subprocess.run(
            ["sh", "-c", script.replace("/srv/bbs/c/FD/LASTCALL.FD",
                                        lastcall)],
            env=env, stdin=subprocess.DEVNULL, capture_output=True,
            timeout=60)

    def test_the_readme_script_handles_no_caller_yet(self):
        with open(os.path.join(SOURCES, "README.md"), encoding="utf-8") as f:
            scripts = json_scripts(f.read(), 4)
        self.assertEqual(len(scripts), 1, scripts)
        for content, printed in [(b"", b"no caller recorded yet\n"),
                                 (record(), b"JANE DOE\n")]:
            with self.subTest(printed=printed):
                self.tree.write("c/FD/LASTCALL.FD", content)
                result = self.run_script(scripts[0])
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (0, printed, b""))

    @unittest.skipUnless(shutil.which("man"), "man is not installed")
    def test_the_manual_page_scripts_handle_no_caller_yet(self):
        rendered = subprocess.run(
            ["man", "-l", os.path.join(SOURCES, "man",
                                       "vornakel-lastcall.1")],
            env=dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8"),
            stdin=subprocess.DEVNULL, capture_output=True, check=True,
            timeout=60).stdout.decode()
        name, stale = json_scripts(rendered, 7)
        # A call of 1980, long before the day before today.
        cases = [
            (name, b"", (0, b"no caller recorded yet\n", b"")),
            (name, record(), (0, b"JANE DOE\n", b"")),
            (stale, b"", (1, b"", b"no caller recorded yet\n")),
            (stale, record(stamp=315532800),
             (0, b"no caller since 1980-01-01 00:00:00\n", b"")),
        ]
        for script, content, expected in cases:
            with self.subTest(script=script, content=content):
                self.tree.write("c/FD/LASTCALL.FD", content)
                result = self.run_script(script)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), expected)


@unittest.skipIf(harness.RUNNER, "a pseudo-terminal of this host")
@harness.needs(harness.pseudo_terminal_missing)
class OnATerminal(LastCallTest):
    def run_on_terminal(self, *args):
        status, output = self.tree.run_on_terminal([LASTCALL, *args],
                                                   "C.UTF-8")
        self.assertEqual(status, 0)
        return output

    def test_utf8_terminal_shows_the_characters(self):
        self.tree.write("c/LASTCALL.FD", record(name=b"JOS\x82", city=b"\xcd"))
        text = self.run_on_terminal("C:\\LASTCALL.FD").decode("utf-8")
        self.assertIn("User name:      JOS\u00e9\n", text)
        self.assertIn("From:           \u2550\n", text)
        # JSON is plain ASCII, the same bytes on a terminal as in a pipe.
        self.assertEqual(self.run_on_terminal("--json", "C:\\LASTCALL.FD"),
                         self.show("--json", "C:\\LASTCALL.FD").stdout)


if __name__ == "__main__":
    unittest.main()
