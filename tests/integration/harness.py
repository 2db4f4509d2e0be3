"""Shared pieces of the integration tests: a temporary BBS tree with the
built programs copied into it, DOS text helpers, and a way to run a program
there and look at what it did."""

import functools
import os
import pty
import re
import select
import shutil
import stat
import subprocess
import tempfile
import unittest

BIN_DIR = os.environ.get("VORNAKEL_BIN_DIR", "")

# Drives programs through an emulator (a Windows build under Wine) when set:
# the command line is the runner's words followed by the program.
RUNNER = os.environ.get("VORNAKEL_RUNNER", "").split()
EXE_SUFFIX = os.environ.get("VORNAKEL_EXE_SUFFIX", "")

def native_only(reason):
    """Skips a test that needs something of this host that a program under
    the runner cannot see (a pseudo-terminal, FIFOs, symbolic links, a
    private mount, /dev/full, this host's signals and locks); `reason`
    names it."""
    return unittest.skipIf(RUNNER, reason)


# What some tests need of the host beyond files and processes, which a
# chroot or a container may not give. Each probe returns None when the host
# has it, or words that name what is missing; it is tried once per test
# process, and only by a test that needs it.

def _last_line(data):
    lines = data.decode(errors="replace").strip().splitlines()
    return lines[-1] if lines else "no message"


@functools.cache
def private_mount_missing():
    """A mount namespace of the test's own, where it may mount a tmpfs."""
    if os.geteuid() != 0:
        return "a private mount needs root"
    if not shutil.which("unshare"):
        return "unshare is not installed"
    result = subprocess.run(["unshare", "-m", "true"], capture_output=True,
                            stdin=subprocess.DEVNULL, timeout=30)
    if result.returncode != 0:
        return "no private mount namespace here (unshare -m: %s)" % (
            _last_line(result.stderr))
    return None


@functools.cache
def pseudo_terminal_missing():
    try:
        master, slave = pty.openpty()
    except OSError as error:
        return "no pseudo-terminal here (%s)" % error
    os.close(master)
    os.close(slave)
    return None


def become_nobody():
    """For preexec_fn: the child runs as the unprivileged user "nobody",
    so that file permissions apply to it."""
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)


@functools.cache
def second_user_missing():
    """The superuser can run a program as "nobody" (any other user is
    already one that file permissions apply to)."""
    if os.geteuid() != 0:
        return None
    child = os.fork()
    if child == 0:
        try:
            become_nobody()
            os._exit(0)
        except OSError as error:
            os._exit(error.errno or 255)
    _, status = os.waitpid(child, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        return "root cannot become the user nobody here (%s)" % (
            os.strerror(code))
    return None


@functools.cache
def tracer_missing():
    if not shutil.which("strace"):
        return "strace is not installed"
    result = subprocess.run(["strace", "-o", os.devnull, "true"],
                            capture_output=True, stdin=subprocess.DEVNULL,
                            timeout=30)
    if result.returncode != 0:
        return "no process tracing here (strace: %s)" % (
            _last_line(result.stderr))
    return None


def needs(probe):
    """Skips the test, or every test of a class, when `probe` says the host
    lacks what it looks for; the reason names what is missing."""
    def check(test):
        missing = probe()
        if missing:
            test.skipTest(missing)

    def decorate(target):
        if isinstance(target, type):
            set_up = target.setUp

            @functools.wraps(set_up)
            def setUp(self):
                check(self)
                set_up(self)
            target.setUp = setUp
            return target

        @functools.wraps(target)
        def run(self, *args, **kwargs):
            check(self)
            return target(self, *args, **kwargs)
        return run
    return decorate


def snapshot(root):
    """Every entry below `root`, to compare a tree before and after: a
    file's bytes, a link's target, and the type and mode of anything else."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                entries[path] = ("link", os.readlink(path))
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    entries[path] = ("file", f.read())
            else:
                entries[path] = ("other", info.st_mode)
    return entries


def host_path(path):
    """`path` as the program names it. Under Wine the whole Linux tree is
    drive Z:, so /tmp/x is Z:\\tmp\\x there; natively it is the path."""
    if not RUNNER:
        return path
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# The programs were built with the sanitizers, whose shadow memory makes
# figures of memory use meaningless.
SANITIZED = os.environ.get("VORNAKEL_SANITIZED", "0") == "1"

TERMINATING = b"VORNAKEL execution terminating\n"


def reason_text(name):
    """The system's words for the errno value named `name`, as the programs
    give them (the C library's texts, on either host)."""
    return os.strerror(getattr(__import__("errno"), name)).encode()


def dos(*lines):
    """The lines as DOS text: each ends in CR LF."""
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def door_lines(user_number="12", name="JANE DOE", speed="28800", level="10",
               node="1", city="SPRINGFIELD"):
    """The 32 lines of a realistic SFDOORS.DAT."""
    lines = ["12", "JANE DOE", "SECRET", "JANE", "28800", "1", "45", "75600",
             "C:\\SF\\", "TRUE", "10", "3", "7", "60", "75000", "0", "FALSE",
             "TRUE", "FALSE", "28800", "TRUE", "1", "2", "1", "10", "0",
             "1000000", "0", "120", "450", "555-0199", "SPRINGFIELD"]
    lines[0], lines[1], lines[4] = user_number, name, speed
    lines[10], lines[23], lines[31] = level, node, city
    return lines


def program_path(name):
    return os.path.join(BIN_DIR, name + EXE_SUFFIX)


class BbsTree:
    """A temporary tree: prog/ holds a copy of the program (and so its
    SFBBS.INI and VORNAKEL.LOG), c/ is drive C:."""

    def __init__(self, program="vornakel"):
        self.root = tempfile.mkdtemp(prefix="vornakel-it-")
        self.prog = os.path.join(self.root, "prog")
        self.drive_c = os.path.join(self.root, "c")
        os.makedirs(self.prog)
        os.makedirs(self.drive_c)
        self.program = os.path.join(self.prog, os.path.basename(
            program_path(program)))
        shutil.copy2(program_path(program), self.program)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.root, *names)

    def write(self, relative, data):
        """Writes bytes (or DOS lines given as a list) below the root."""
        if isinstance(data, list):
            data = dos(*data)
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return full

    def read(self, relative):
        with open(self.path(relative), "rb") as f:
            return f.read()

    def standard_setup(self, ini_name="SFBBS.INI", fd_dir="FD",
                       lastcall=b"", doors=None):
        """The Road of one call: profile beside the program, C:\\SF\\ with
        SFDOORS.DAT, C:\\FD\\ with LASTCALL.FD."""
        self.write("prog/" + ini_name, [
            "[BBS_INFO]", "BBS_NAME=Test BBS", "",
            "[NODE_1]", "ROOT_DIR1=C:\\SF", "",
            "[VORN_AKEL]", "FD_DIR=C:\\" + fd_dir, ""])
        self.write("c/SF/SFDOORS.DAT", door_lines() if doors is None else doors)
        self.write("c/" + fd_dir + "/LASTCALL.FD", lastcall)

    def env(self, extra=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("VORNAKEL_DRIVE_") and k != "SFPATH"}
        env["VORNAKEL_DRIVE_C"] = self.drive_c
        env.setdefault("TZ", "UTC0")
        if extra:
            for key, value in extra.items():
                if value is None:
                    env.pop(key, None)
                else:
                    env[key] = value
        for key, value in env.items():
            if key.startswith("VORNAKEL_DRIVE_") and value.startswith("/"):
                env[key] = host_path(value)
        return env

    def run(self, *args, env=None, cwd=None, program=None, timeout=60,
            runner=()):
        """Runs the program (through `runner`, a command that takes it as
        its arguments, when given) in prog/ with drive C: mapped."""
        command = list(runner) + RUNNER + [program or self.program] + list(args)
        return subprocess.run(command, cwd=cwd or self.prog, env=self.env(env),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)

    def log(self):
        return self.read("prog/VORNAKEL.LOG")

    def run_on_terminal(self, command, locale):
        """Runs `command` in prog/ with a pseudo-terminal as its standard
        input and output, under `locale`. Returns the exit status and what
        the terminal showed, its line ends as the program wrote them."""
        master, slave = pty.openpty()
        try:
            process = subprocess.Popen(
                command, cwd=self.prog, stdin=slave, stdout=slave,
                stderr=subprocess.DEVNULL,
                env=self.env({"LC_ALL": locale, "LANG": locale}))
            os.close(slave)
            slave = None
            output = b""
            while select.select([master], [], [], 30)[0]:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # the terminal closes with the program
                    break
                if not chunk:
                    break
                output += chunk
            return process.wait(timeout=30), output.replace(b"\r\n", b"\n")
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)

    def record_a_call(self, *args):
        """Runs a copy of vornakel in prog/ (beside the tree's own program,
        which may be a companion) with `args`; its log is prog/VORNAKEL.LOG."""
        run = os.path.join(self.prog, os.path.basename(program_path("vornakel")))
        if not os.path.exists(run):
            shutil.copy2(program_path("vornakel"), run)
        return self.run(*args, program=run)

    def beside_program(self, name):
        """The path the program composes for `name` in its own folder, as
        bytes: upper case, with the separators of the program's host."""
        return host_path(os.path.join(self.prog, name)).upper().encode()


_TIME = re.compile(rb"^\d\d:\d\d:\d\d ", re.M)
_DATE = re.compile(rb"on \d\d/\d\d/\d\d( at \d\d:\d\d:\d\d)?\r$", re.M)


def normalise_log(data):
    """The log with its clock digits replaced, so runs at any moment compare
    byte for byte: HH:MM:SS at line starts, MM/DD/YY in begin, end and
    header lines."""
    data = _TIME.sub(b"hh:mm:ss ", data)
    return _DATE.sub(lambda m: b"on mm/dd/yy" +
                     (b" at hh:mm:ss" if m.group(1) else b"") + b"\r", data)


def log_block(*lines):
    """The expected DOS lines of a log block, each message line starting
    with the normalised time."""
    return b"".join(line + b"\r\n" for line in lines)


class TreeTest(unittest.TestCase):
    """A test case with a fresh BbsTree in self.tree."""

    program = "vornakel"

    def setUp(self):
        if not BIN_DIR:
            self.fail("VORNAKEL_BIN_DIR is not set")
        self.tree = BbsTree(self.program)
        self.addCleanup(self.tree.cleanup)


def run_to_full_disk(command, cwd, env, timeout=60):
    """Runs `command` with its standard output on /dev/full, where every
    write fails with ENOSPC."""
    with open("/dev/full", "wb") as full:
        return subprocess.run(command, cwd=cwd, env=env, stdout=full,
                              stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=timeout)


def run_to_closed_pipe(command, cwd, env, timeout=60):
    """Runs `command` with its standard output on a pipe whose reader is
    gone, where every write fails with EPIPE."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        return subprocess.run(command, cwd=cwd, env=env, stdout=write_end,
                              stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=timeout)
    finally:
        os.close(write_end)
