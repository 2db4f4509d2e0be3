"""The web page of vornakel-callers (--format html) loaded in a real browser,
headless Chromium, from a file:// URL: the callers of logs that runs of
vornakel wrote, hostile names among them, shown as text that runs nothing
and adds no element; every row as the JSON lists the call; a screenshot
that shows the page; and a summary whose chart has one bar per day. A
parser of the test's own checks the page as written."""

import functools
import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import harness

CALLERS = harness.program_path("vornakel-callers")
ZONE = "EST5"  # a fixed zone without daylight saving: offset -05:00

# Names and cities that would be markup, script or a comment if a page took
# them as HTML; each fits its field (30 and 40 characters). The cities'
# scripts would change the document's title.
HOSTILE_CALLERS = [
    (b"<script>alert(1)</script>", b"<script>document.title='X'</script>"),
    (b"<img src=x onerror=alert(1)>", b"<img src=x onerror=document.title=2>"),
    (b'" onmouseover="alert(1)" x="', b"' onfocus='document.title=3' autofocus"),
    (b"javascript:alert(1)", b"<a href=javascript:alert(1)>X</a>"),
    (b"<!-- THE REST IS HIDDEN", b"-->"),
    (b"</td></tr></table><table>", b"<svg onload=document.title=6>"),
    (b"&lt;b&gt; &amp; CO", b"<style>*{display:none}</style>"),
    (b"<iframe srcdoc=<b>X>", b"<meta http-equiv=refresh content=0>"),
    # A caller who tries to drive a terminal; code page 437 letters.
    (b"EVIL\x1b[2J\x07ME", b"K\x94LN \xcd\xcd"),
    (b"JANE DOE", b"SPRINGFIELD"),
]
HOSTILE_TITLE = "</title><script>document.title='PWNED'</script>"

# The bars' colour in the page's style.
BAR_COLOUR = bytes.fromhex("ffb000")


@functools.cache
def chromium_path():
    return (os.environ.get("VORNAKEL_CHROMIUM") or shutil.which("chromium")
            or shutil.which("chromium-browser"))


def chromium(*args, home):
    """Runs headless Chromium with `args` and a new empty profile in `home`;
    returns its standard output."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=home)
    command = [chromium_path(), "--headless", "--disable-gpu",
               "--disable-quic", "--no-first-run",
               "--disable-background-networking",
               "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    env = dict(os.environ, HOME=home)
    result = subprocess.run(command + list(args), capture_output=True,
                            stdin=subprocess.DEVNULL, env=env, timeout=120)
    if result.returncode != 0:
        raise AssertionError("chromium %s: exit %d: %s" % (
            args, result.returncode, result.stderr.decode(errors="replace")))
    return result.stdout


@functools.cache
def chromium_missing():
    if not chromium_path():
        return ("chromium is not installed (scripts/setup.sh installs it; or "
                "name it in VORNAKEL_CHROMIUM)")
    home = tempfile.mkdtemp(prefix="vornakel-chromium-")
    try:
        page = os.path.join(home, "probe.html")
        with open(page, "w") as f:
            f.write("<!DOCTYPE html><title>probe</title>")
        if b"<title>probe</title>" not in chromium(
                "--dump-dom", "file://" + page, home=home):
            return "chromium does not load a page here"
    except (AssertionError, OSError, subprocess.TimeoutExpired) as error:
        return "chromium does not start here (%s)" % (
            str(error).strip().splitlines() or ["no message"])[-1]
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return None


def shown(text):
    """A JSON text with each control character as its \\xHH stand-in, as
    the page shows it."""
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: "\\x%02X" % ord(m.group(0)),
                  text)


class Page(html.parser.HTMLParser):
    """What a page holds: its elements with their attributes in document
    order, the texts of its title and heading, the texts of the cells of
    each body row, its charts' bars, and any comment."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements = []  # (tag, [(attribute, value)...])
        self.comments = []
        self.texts = {}  # tag -> text, of title and h1
        self.rows = []
        self.charts = {}  # aria-labelledby -> [[label, count, width]...]
        self._open = []
        self._cell = None
        self._chart = None
        self._span = 0  # the span of a chart's line that text goes to
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, attrs))
        attributes = dict(attrs)
        if tag == "tr" and "tbody" in self._open:
            self.rows.append([])
        elif tag == "td" and self.rows:
            self._cell = ""
        elif tag == "ul" and attributes.get("class") == "chart":
            self._chart = self.charts.setdefault(
                attributes.get("aria-labelledby"), [])
        elif tag == "li" and self._chart is not None:
            self._chart.append(["", "", None])
            self._span = -1
        elif tag == "span" and self._chart:
            self._span += 1
        elif tag == "rect" and self._chart:
            self._chart[-1][2] = int(attributes["width"])
        if tag not in ("meta", "rect"):
            self._open.append(tag)

    def handle_endtag(self, tag):
        if tag in ("meta", "rect"):
            return
        if tag == "td" and self._cell is not None:
            self.rows[-1].append(self._cell)
            self._cell = None
        if tag == "ul":
            self._chart = None
        while self._open and self._open.pop() != tag:
            pass

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        for tag in ("title", "h1"):
            if self._open and self._open[-1] == tag:
                self.texts[tag] = self.texts.get(tag, "") + data
        if self._chart and self._open[-1] == "span":
            self._chart[-1][self._span] += data

    def handle_comment(self, data):
        self.comments.append(data)

    def shape(self):
        """The elements and the names of their attributes, in order."""
        return [(tag, sorted(name for name, _ in attrs))
                for tag, attrs in self.elements]


def png_colours(data):
    """The distinct RGB colours of an 8-bit RGB or RGBA PNG, and its size."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
    at, packed = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(
                ">IIBBBBB", body)
        elif kind == b"IDAT":
            packed += body
    assert (depth, interlace) == (8, 0) and colour_type in (2, 6)
    step = 3 if colour_type == 2 else 4
    raw = zlib.decompress(packed)
    stride = width * step
    above = bytearray(stride)
    colours = set()
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 2:
            row = bytearray((a + b) & 255 for a, b in zip(row, above))
        for i in range(stride if kind in (1, 3, 4) else 0):
            left = row[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + above[i]) // 2) & 255
            elif kind == 4:
                corner = above[i - step] if i >= step else 0
                guess = left + above[i] - corner
                near = min((abs(guess - left), 0), (abs(guess - above[i]), 1),
                           (abs(guess - corner), 2))[1]
                row[i] = (row[i] + (left, above[i], corner)[near]) & 255
        colours.update(bytes(row[i:i + 3]) for i in range(0, stride, step))
        above = row
    return colours, (width, height)


@harness.needs(chromium_missing)
class WebPageInABrowser(harness.TreeTest):
    def setUp(self):
        super().setUp()
        self.tree.write("prog/SFBBS.INI", [
            "[NODE_1]", "ROOT_DIR1=C:\\SF", "",
            "[NODE_2]", "ROOT_DIR2=C:\\SF\\NODE2", "",
            "[VORN_AKEL]", "FD_DIR=C:\\FD", ""])
        self.tree.write("c/FD/LASTCALL.FD", b"")
        os.makedirs(self.tree.path("c", "SF", "NODE2"))
        self.web = self.tree.path("www")
        os.makedirs(self.web)

    def call(self, name, city, node=1):
        """Runs vornakel for a caller on `node`; it must record the call."""
        lines = [line.encode("latin-1") for line in harness.door_lines()]
        lines[1], lines[23], lines[31] = name, str(node).encode(), city
        folder = "c/SF/" if node == 1 else "c/SF/NODE2/"
        self.tree.write(folder + "SFDOORS.DAT",
                        b"".join(line + b"\r\n" for line in lines))
        result = self.tree.run("/N:%d" % node, env={"TZ": ZONE})
        self.assertEqual(result.returncode, 0, result.stdout)

    def callers(self, *args):
        result = self.tree.run(*args, program=CALLERS, env={"TZ": ZONE})
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def page(self, name, *args):
        """Writes the page `name` into the web folder with --output, as a
        node's refresh does; returns its path and text."""
        path = os.path.join(self.web, name)
        self.assertEqual(self.callers("--format", "html", "--output",
                                      harness.host_path(path), *args), b"")
        with open(path, "rb") as f:
            return path, f.read().decode("utf-8")

    def load(self, path):
        """The document as the browser has it once the page has loaded."""
        return Page(chromium("--dump-dom", "file://" + path,
                             home=self.tree.root).decode("utf-8"))

    def screenshot_colours(self, path):
        picture = os.path.join(self.tree.root, "screenshot.png")
        chromium("--window-size=1000,900", "--hide-scrollbars",
                 "--force-color-profile=srgb", "--screenshot=" + picture,
                 "file://" + path, home=self.tree.root)
        with open(picture, "rb") as f:
            colours, size = png_colours(f.read())
        self.assertEqual(size, (1000, 900))
        return colours

    def assert_page_runs_and_loads_nothing(self, text):
        page = Page(text)
        tags = [tag for tag, _ in page.elements]
        self.assertEqual(tags.count("table"), 1)
        for banned in ("script", "iframe", "img", "link", "base", "object",
                       "embed", "a", "form"):
            self.assertNotIn(banned, tags)
        self.assertEqual(tags.count("style"), 1)
        self.assertEqual(page.comments, [])
        for tag, attrs in page.elements:
            for name, value in attrs:
                self.assertFalse(name.startswith("on"), (tag, name))
                self.assertNotIn("javascript:", (value or "").lower())
                self.assertNotIn(name, ("src", "href", "srcdoc", "style"))
        policy = [dict(attrs)["content"] for tag, attrs in page.elements
                  if dict(attrs).get("http-equiv") == "Content-Security-Policy"]
        self.assertEqual(len(policy), 1)
        self.assertIn("default-src 'none'", policy[0])
        self.assertNotIn("script-src", policy[0])
        self.assertEqual(page.elements[0], ("html", [("lang", "en")]))
        self.assertIn(("meta", [("name", "viewport"), (
            "content", "width=device-width, initial-scale=1")]), page.elements)
        return page

    def test_hostile_names_are_text_that_runs_and_adds_nothing(self):
        for name, city in HOSTILE_CALLERS:
            self.call(name, city)
        log = harness.host_path(self.tree.path("prog", "VORNAKEL.LOG"))
        listed = json.loads(self.callers("--format", "json", "--limit", "100",
                                         log))
        self.assertEqual(len(listed), len(HOSTILE_CALLERS))
        expected_rows = [[
            call["time"], str(call["node"]), str(call["user_number"]),
            str(call["security_level"]), str(call["speed"]),
            shown(call["name"]), shown(call["city"])] for call in listed]
        self.assertEqual(
            [row[5] for row in reversed(expected_rows)],
            [shown(name.decode("cp437")) for name, _ in HOSTILE_CALLERS])

        path, text = self.page("callers.html", "--limit", "100", "--title",
                               HOSTILE_TITLE, log)
        # The page as written: no markup of a caller's, every name as text.
        written = self.assert_page_runs_and_loads_nothing(text)
        self.assertEqual(written.rows, expected_rows)
        self.assertEqual(written.texts, {"title": HOSTILE_TITLE,
                                         "h1": HOSTILE_TITLE})
        self.assertIsNone(re.search(r"[\x00-\x08\x0b-\x1f\x7f]", text))

        # The page as the browser has it after loading: the same rows, the
        # title as given, and not one element or attribute more than the
        # same page of harmless names has.
        loaded = self.load(path)
        self.assertEqual(loaded.rows, expected_rows)
        self.assertEqual(loaded.texts, {"title": HOSTILE_TITLE,
                                        "h1": HOSTILE_TITLE})
        self.assertEqual(loaded.comments, [])
        with open(self.tree.path("prog", "VORNAKEL.LOG"), "rb") as f:
            harmless_log = re.sub(rb"(User Name|From): .*\r\n", rb"\1: X\r\n",
                                  f.read())
        self.tree.write("c/HARMLESS.LOG", harmless_log)
        harmless, _ = self.page("harmless.html", "--limit", "100", "--title",
                                "X", "C:\\HARMLESS.LOG")
        self.assertEqual(loaded.shape(), self.load(harmless).shape())

        # Something was drawn: a blank page has one colour.
        self.assertGreater(len(self.screenshot_colours(path)), 8)

    def test_a_summary_charts_one_bar_per_day_and_node(self):
        # Six calls on two nodes, their blocks dated on three days as the
        # run dates them (begin and end lines).
        callers = [(b"CALLER %d" % i, b"TOWN", 1 + i % 2) for i in range(6)]
        for name, city, node in callers:
            self.call(name, city, node)
        log = self.tree.log()
        separator = b"-" * 75 + b"\r\n"
        blocks = [separator + block for block in log.split(separator)[1:]]
        self.assertEqual(len(blocks), 6)
        days = [b"03/12/26", b"03/13/26", b"03/13/26", b"03/14/26",
                b"03/14/26", b"03/14/26"]
        dated = b"".join(re.sub(rb"on \d\d/\d\d/\d\d", b"on " + day, block)
                         for block, day in zip(blocks, days))
        self.tree.write("c/SF/VORNAKEL.LOG", dated)

        path, text = self.page("summary.html", "--summary", "--limit", "3",
                               "C:\\SF\\VORNAKEL.LOG")
        summary = json.loads(self.callers(
            "--format", "json", "--summary", "--limit", "3",
            "C:\\SF\\VORNAKEL.LOG"))["summary"]
        self.assertEqual([day["calls"] for day in summary["per_day"]],
                         [3, 2, 1])
        loaded = self.load(path)
        self.assertEqual(Page(text).charts, loaded.charts)

        def bars(counts):
            largest = max(count for _, count in counts)
            return [[label, "%d call%s" % (count, "" if count == 1 else "s"),
                     max(1, count * 1000 // largest)]
                    for label, count in counts]
        self.assertEqual(loaded.charts, {
            "per-day": bars([(day["date"], day["calls"])
                             for day in summary["per_day"]]),
            "per-node": bars([("Node %d" % node["node"], node["calls"])
                              for node in summary["per_node"]]),
        })
        self.assertEqual(len(loaded.rows), 3)
        self.assertEqual(loaded.texts["title"], "Last callers")
        colours = self.screenshot_colours(path)
        self.assertGreater(len(colours), 8)
        self.assertTrue(BAR_COLOUR in colours, "no pixel has the bars' colour")


class WebPageWithoutABrowser(harness.TreeTest):
    def test_a_log_without_calls_and_a_title_that_is_empty(self):
        self.tree.write("c/V.LOG", b"")
        result = self.tree.run("--format", "html", "C:\\V.LOG",
                               program=CALLERS)
        self.assertEqual(result.returncode, 0, result.stderr)
        page = Page(result.stdout.decode("utf-8"))
        self.assertEqual((page.rows, page.texts["title"]), ([], "Last callers"))
        self.assertIn(b"<p>No calls found.</p>", result.stdout)
        result = self.tree.run("--format", "html", "--title", "", "C:\\V.LOG",
                               program=CALLERS)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertIn(b"unusable value for --title", result.stderr)


if __name__ == "__main__":
    unittest.main()
