#!/usr/bin/env python3
"""Benchmarks of the built program, each measured side by side with its
baseline in the same run, in alternation, so that the machine's state
weighs on both alike. Prints the figures and ratios, and fails when a
figure misses its bound.

    bench/run_benchmarks.py BIN_DIR [startup|profile|folders|door|callers ...]

BIN_DIR holds vornakel, vornakel-callers and the baselines vornakel_noop,
vornakel_noop_cxx and vornakel_host_calls (the bench preset's build/bench/bin;
bench/run_benchmarks.sh builds them and calls this script).
"""

import argparse
import collections
import gzip
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SEPARATOR = "-" * 72


def door_lines(node=1):
    lines = ["12", "JANE DOE", "SECRET", "JANE", "28800", "1", "45", "75600",
             "C:\\SF\\", "TRUE", "10", "3", "7", "60", "75000", "0", "FALSE",
             "TRUE", "FALSE", "28800", "TRUE", "1", "2", str(node), "10", "0",
             "1000000", "0", "120", "450", "555-0199", "SPRINGFIELD"]
    return "".join(line + "\r\n" for line in lines).encode()


NEEDED_SECTIONS = ("[BBS_INFO]\r\nBBS_NAME=Bench BBS\r\nSYSOP_NAME=Jane\r\n"
                   "\r\n[NODE_1]\r\nROOT_DIR1=C:\\SF\r\n\r\n"
                   "[VORN_AKEL]\r\nFD_DIR=C:\\FD\r\n").encode()


def filler_profile_lines(count):
    """`count` lines of other sections, ten entries and an empty line each,
    the way a large SFBBS.INI holds the settings of other programs."""
    out = []
    section = 0
    while len(out) < count:
        out.append("[OTHER_%d]" % section)
        for key in range(10):
            out.append("SETTING_%d_%d=value of setting %d" % (section, key, key))
        out.append("")
        section += 1
    return "".join(line + "\r\n" for line in out[:count]).encode()


class Tree:
    """A BBS tree: the program directory holds the program and SFBBS.INI,
    drive C: holds SF\\SFDOORS.DAT and FD\\LASTCALL.FD. `upper` stores
    every name the run looks up in the upper case it asks for; otherwise in
    lower case, so each is found by listing its folder."""

    def __init__(self, parent, name, bin_dir, upper=True, profile=None,
                 extra_entries=0):
        case = str.upper if upper else str.lower
        self.base = os.path.join(parent, name)
        self.prog = os.path.join(self.base, case("PROG"))
        self.drive_c = os.path.join(self.base, case("C"))
        sf = os.path.join(self.drive_c, case("SF"))
        fd = os.path.join(self.drive_c, case("FD"))
        for folder in (self.prog, sf, fd):
            os.makedirs(folder)
        self.program = os.path.join(self.prog, "vornakel")
        shutil.copy2(os.path.join(bin_dir, "vornakel"), self.program)
        self.ini = os.path.join(self.prog, case("SFBBS.INI"))
        write(self.ini, (profile or b"") + NEEDED_SECTIONS)
        self.doors = os.path.join(sf, case("SFDOORS.DAT"))
        write(self.doors, door_lines())
        self.lastcall = os.path.join(fd, case("LASTCALL.FD"))
        write(self.lastcall, bytes(84))
        self.folders = [self.base, self.prog, self.drive_c, sf, fd]
        for folder in self.folders:
            for i in range(extra_entries):
                # Empty files whose names sort before and after the ones
                # the run needs.
                open(os.path.join(folder, "e%06d.dat" % i), "wb").close()
        # A log that exists, so every run appends to it alike.
        write(os.path.join(self.prog, case("VORNAKEL.LOG")), b"")

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("VORNAKEL_DRIVE_") and k != "SFPATH"}
        env["VORNAKEL_DRIVE_C"] = self.drive_c
        env["TZ"] = "UTC0"
        return env

    def command(self):
        return [self.program, "/N:1"]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def spawn_seconds(command, env, cwd):
    """Wall time of one start of `command` to its exit, in seconds; fails
    unless it exits 0."""
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, devnull, 0),
                   (os.POSIX_SPAWN_DUP2, devnull, 1),
                   (os.POSIX_SPAWN_DUP2, devnull, 2)]
        old = os.getcwd()
        os.chdir(cwd)
        try:
            start = time.perf_counter()
            pid = os.posix_spawn(command[0], command, env,
                                 file_actions=actions)
            _, status = os.waitpid(pid, 0)
            elapsed = time.perf_counter() - start
        finally:
            os.chdir(old)
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s exited with %d" % (command[0],
                                        os.waitstatus_to_exitcode(status)))
    return elapsed


def alternate(runs, cases):
    """Runs every case `runs` times, the cases taking turns in an order
    shuffled each round, and gives each case's median in seconds. Each timed
    run follows an untimed run of the same case, so that no case pays for
    the caches another one left cold. `cases` maps a name to (command, env,
    cwd)."""
    times = collections.defaultdict(list)
    order = list(cases)
    shuffle = random.Random(1).shuffle
    for _ in range(runs):
        shuffle(order)
        for name in order:
            spawn_seconds(*cases[name])
            times[name].append(spawn_seconds(*cases[name]))
    return {name: statistics.median(values) for name, values in times.items()}


def ms(seconds):
    return "%.3f ms" % (seconds * 1000)


class Report:
    def __init__(self):
        self.failures = []

    def bound(self, what, value, limit):
        ok = value <= limit
        print("  %-58s %s" % (what + " <= %g" % limit,
                              "ok" if ok else "MISSED"))
        if not ok:
            self.failures.append(what)


def bench_startup(bin_dir, scratch, report, runs):
    print(SEPARATOR)
    print("Whole successful run against processes that only start and exit"
          " (median of %d runs each)" % runs)
    tree = Tree(scratch, "STARTUP", bin_dir)
    # The baselines are copied beside the program, as the program itself
    # is: a file just written by the linker takes measurably longer to
    # start than a copy of it (about 0.05 ms here), which would flatter
    # the ratio.
    baselines = {}
    for name in ("vornakel_noop", "vornakel_noop_cxx", "vornakel_host_calls"):
        baselines[name] = os.path.join(tree.prog, name.upper())
        shutil.copy2(os.path.join(bin_dir, name), baselines[name])
    # The host calls alone, on files of their own beside the run's, so that
    # the run's log and record stay the run's.
    host_log = os.path.join(tree.prog, "HOSTCALL.LOG")
    host_record = os.path.join(os.path.dirname(tree.lastcall), "HOSTCALL.FD")
    write(host_log, b"\n")
    write(host_record, bytes(84))
    calls_only = [baselines["vornakel_host_calls"], tree.prog, host_log,
                  tree.ini, host_record, tree.doors]
    cases = {
        "bare": ([baselines["vornakel_noop"]], tree.env(), tree.prog),
        "cxx": ([baselines["vornakel_noop_cxx"]], tree.env(), tree.prog),
        "calls": (calls_only, tree.env(), tree.prog),
        "version": ([tree.program, "--version"], tree.env(), tree.prog),
        "run": (tree.command(), tree.env(), tree.prog)}
    medians = alternate(runs, cases)
    bare = medians["run"] / medians["bare"]
    cxx = medians["run"] / medians["cxx"]
    print("  start and exit, bare:                  %s" % ms(medians["bare"]))
    print("  start and exit with the C++ runtime:   %s" % ms(medians["cxx"]))
    print("  the run's host calls alone:            %s" % ms(medians["calls"]))
    print("  the program, --version only:           %s" % ms(
        medians["version"]))
    print("  whole run:                             %s" % ms(medians["run"]))
    print("  --version only / bare start and exit:  %.2f" % (
        medians["version"] / medians["bare"]))
    print("  host calls alone / bare start and exit: %.2f" % (
        medians["calls"] / medians["bare"]))
    print("  whole run / bare start and exit:       %.2f" % bare)
    print("  whole run / start with the C++ runtime: %.2f" % cxx)
    report.bound("whole run / bare start and exit", bare, 1.5)
    compare_host_calls(report, (tree.command(), tree.env(), tree.prog),
                       (calls_only, tree.env(), tree.prog))


def host_calls(command, env, cwd):
    """The names of the host calls `command` makes, in order, from strace."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as trace:
        subprocess.run(["strace", "-qq", "-o", trace.name, *command],
                       env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        return [line.split("(", 1)[0] for line in trace
                if not line.startswith("+++")]


def compare_host_calls(report, run, baseline):
    """The host-calls baseline stands for the run only while it makes the
    run's calls, one for one."""
    if not shutil.which("strace"):
        print("  (strace is missing: host calls not compared)")
        report.failures.append("host calls of the baseline (no strace)")
        return
    in_run = host_calls(*run)
    in_baseline = host_calls(*baseline)
    print("  host calls: whole run %d, baseline %d" % (
        len(in_run), len(in_baseline)))
    if in_run != in_baseline:
        first = next((i for i, (a, b) in enumerate(zip(in_run, in_baseline))
                      if a != b), min(len(in_run), len(in_baseline)))
        print("  the baseline no longer makes the run's host calls (from "
              "call %d: run %s, baseline %s): bring bench/host_calls.cc up "
              "to date" % (first + 1, in_run[first:first + 3],
                           in_baseline[first:first + 3]))
        report.failures.append("host calls of the baseline")


def bench_profile(bin_dir, scratch, report, runs):
    print(SEPARATOR)
    print("Profile with the needed sections at its end (median of %d runs "
          "each)" % runs)
    trees = {
        lines: Tree(scratch, "PROFILE%d" % lines, bin_dir,
                    profile=filler_profile_lines(lines - 10))
        for lines in (10, 50_000, 100_000)}
    # The 10-line profile is the needed sections alone.
    write(trees[10].ini, NEEDED_SECTIONS)
    medians = alternate(runs, {
        lines: (tree.command(), tree.env(), tree.prog)
        for lines, tree in trees.items()})
    for lines, tree in trees.items():
        print("  %7d lines, %9d bytes: %s" % (
            lines, os.path.getsize(tree.ini), ms(medians[lines])))
    growth = medians[100_000] / medians[10]
    linearity = ((medians[100_000] - medians[10]) /
                 (medians[50_000] - medians[10]))
    per_line = (medians[100_000] - medians[10]) / (100_000 - 10)
    print("  100,000 lines / 10 lines:            %.1f" % growth)
    print("  growth 10->100,000 / growth 10->50,000: %.2f (2 is linear)"
          % linearity)
    print("  cost of one more line (11 lookups): %.1f ns" % (per_line * 1e9))
    report.bound("growth from 50,000 to 100,000 lines against linear",
                 abs(linearity - 2) / 2, 0.25)
    report.bound("100,000 lines / 10 lines", growth, 25)

    # Memory stays bounded for a profile of any size: one of 1,000,000
    # lines, needed sections at its end.
    huge = Tree(scratch, "PROFILE1M", bin_dir,
                profile=filler_profile_lines(1_000_000 - 10))
    peak = peak_kib(huge.command(), huge.env(), huge.prog)
    print("  1,000,000 lines, %d bytes: peak memory %d KiB" % (
        os.path.getsize(huge.ini), peak))
    report.bound("peak memory for 1,000,000 lines, KiB", peak, 4096)


DIRECTORY_OPEN = re.compile(r'^openat\(AT_FDCWD, "([^"]*)", [^)]*O_DIRECTORY')


def folder_listings(tree):
    """How often the run opens each folder to list it, from strace."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as trace:
        subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o",
                        trace.name] + tree.command(),
                       env=tree.env(), cwd=tree.prog, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        counts = collections.Counter()
        for line in trace:
            line = re.sub(r"^\d+ +", "", line)
            match = DIRECTORY_OPEN.match(line)
            if match:
                counts[match.group(1)] += 1
    return counts


def show_listings(label, counts, tree):
    names = {folder: os.path.relpath(folder, os.path.dirname(tree.base))
             for folder in tree.folders}
    described = ", ".join("%s %d" % (names.get(path, path), count)
                          for path, count in sorted(counts.items()))
    print("  folders listed, %s: %s" % (label, described or "none"))


def bench_folders(bin_dir, scratch, report, runs, entries):
    print(SEPARATOR)
    print("Folders of %d entries on every path the run uses (median of %d "
          "runs each)" % (entries, runs))
    print("  folders: the one above the program's, the program's, drive C:,"
          " C:\\SF, C:\\FD")
    trees = {
        "exact small": Tree(scratch, "EXACT_SMALL", bin_dir),
        "exact large": Tree(scratch, "EXACT_LARGE", bin_dir,
                            extra_entries=entries),
        "other small": Tree(scratch, "OTHER_SMALL", bin_dir, upper=False),
        "other large": Tree(scratch, "OTHER_LARGE", bin_dir, upper=False,
                            extra_entries=entries),
    }
    # Each pair side by side: small and large folders, names in one case.
    medians = {}
    for case in ("exact", "other"):
        medians.update(alternate(runs, {
            name: (tree.command(), tree.env(), tree.prog)
            for name, tree in trees.items() if name.startswith(case)}))
    for name, tree in trees.items():
        print("  names in %s case, %s folders: %s" % (
            "the asked" if name.startswith("exact") else "another",
            name.split()[1], ms(medians[name])))
    exact_ratio = medians["exact large"] / medians["exact small"]
    other_ratio = medians["other large"] / medians["other small"]
    print("  exact case, large / small folders:   %.2f" % exact_ratio)
    print("  other case, large / small folders:   %.2f" % other_ratio)
    report.bound("exact case, large / small folders", exact_ratio, 1.2)

    if not shutil.which("strace"):
        print("  (strace is missing: listings not counted)")
        report.failures.append("listing count (no strace)")
        return
    exact = folder_listings(trees["exact large"])
    other = folder_listings(trees["other large"])
    show_listings("exact case", exact, trees["exact large"])
    show_listings("other case", other, trees["other large"])
    # In exact case only folders above the tree are listed: the program's
    # own path is upper-cased, and the temporary folder's name is not.
    large = set(trees["exact large"].folders)
    report.bound("large folders listed in exact case",
                 sum(exact[f] for f in large), 0)
    report.bound("listings of any one folder in another case",
                 max(other.values(), default=0), 1)


def peak_kib(command, env, cwd):
    result = subprocess.run(["/usr/bin/time", "-f", "peak=%M"] + command,
                            env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, check=True)
    return int(result.stderr.decode().rsplit("peak=", 1)[1])


def bench_door(bin_dir, scratch, report, runs):
    print(SEPARATOR)
    print("Sparse door file of 1 GiB against one of 1 KiB (median of %d runs "
          "each)" % runs)
    small = Tree(scratch, "DOOR_SMALL", bin_dir)
    large = Tree(scratch, "DOOR_LARGE", bin_dir)
    for tree, size in ((small, 1 << 10), (large, 1 << 30)):
        with open(tree.doors, "r+b") as f:
            f.truncate(size)
    medians = alternate(runs, {
        "small": (small.command(), small.env(), small.prog),
        "large": (large.command(), large.env(), large.prog)})
    ratio = medians["large"] / medians["small"]
    print("  1 KiB door file: %s" % ms(medians["small"]))
    print("  1 GiB door file: %s" % ms(medians["large"]))
    print("  ratio:           %.2f" % ratio)
    report.bound("1 GiB / 1 KiB door file", ratio, 1.1)
    if not os.path.exists("/usr/bin/time"):
        print("  (/usr/bin/time is missing: peak memory not measured)")
        report.failures.append("peak memory (no /usr/bin/time)")
        return
    noop = os.path.join(bin_dir, "vornakel_noop")
    peaks = {name: max(peak_kib(tree.command(), tree.env(), tree.prog)
                       for _ in range(5))
             for name, tree in (("small", small), ("large", large))}
    base = peak_kib([noop], small.env(), small.prog)
    print("  peak memory: 1 KiB door file %d KiB, 1 GiB door file %d KiB "
          "(start and exit only: %d KiB)" % (peaks["small"], peaks["large"],
                                             base))
    report.bound("peak memory with the 1 GiB door file, MiB",
                 peaks["large"] / 1024, 8)


def call_log_lines(calls):
    """The lines of VORNAKEL.LOG as `calls` runs of four nodes write them,
    one run in twenty of them stopped before the record, 37 seconds apart,
    in pieces of about a thousand runs."""
    yield ["VORNAKEL Log File Started on 01/01/26 at 00:00:00"]
    separator = "-" * 75
    seconds = 0
    written = 0
    run = 0
    out = []
    while written < calls:
        hh, mm, ss = seconds // 3600 % 24, seconds // 60 % 60, seconds % 60
        day = seconds // 86400
        date = "%02d/%02d/%02d" % (1 + day // 28 % 12, 1 + day % 28,
                                   26 + day // 336)
        time_text = "%02d:%02d:%02d" % (hh, mm, ss)
        node = 1 + run % 4
        out += [separator,
                "%s * Begin VORNAKEL v1.00 on %s" % (time_text, date),
                "%s - Using VORNAKEL custom configuration" % time_text,
                "%s >      VORNAKEL INI File: C:\\SF\\SFBBS.INI" % time_text,
                "%s >            Node Number: %3d" % (time_text, node),
                "%s - Loading Basic Configuration" % time_text,
                "%s - Loading VORNAKEL Configuration" % time_text]
        if run % 20 == 19:
            out.append("%s ! Could not open LASTCALL.FD" % time_text)
        else:
            out += ["%s + LASTCALL.FD updated successfully" % time_text,
                    "%s >      User Name: CALLER NUMBER %d" % (time_text, run),
                    "%s >           From: SPRINGFIELD" % time_text,
                    "%s >         User #: %5u" % (time_text, run % 65536),
                    "%s >          Level: %5u" % (time_text, 10),
                    "%s >          Speed: %5u" % (time_text, 28800),
                    "%s >           Node: %5u" % (time_text, node),
                    "%s * End VORNAKEL v1.00 on %s" % (time_text, date)]
            written += 1
        run += 1
        seconds += 37
        if len(out) > 15000:
            yield out
            out = []
    yield out


def write_call_log(path, calls):
    """Writes the log of `calls` calls to `path`; gives its size."""
    with open(path, "wb") as f:
        for lines in call_log_lines(calls):
            f.write("".join(line + "\r\n" for line in lines).encode())
        return f.tell()


def call_log(calls):
    return b"".join("".join(line + "\r\n" for line in lines).encode()
                    for lines in call_log_lines(calls))


def bench_callers(bin_dir, scratch, report, runs):
    print(SEPARATOR)
    program = os.path.join(bin_dir, "vornakel-callers")
    env = {"PATH": os.environ.get("PATH", ""), "TZ": "UTC0"}
    folder = os.path.join(scratch, "CALLERS")
    os.mkdir(folder)

    def check_calls(log, calls):
        check = subprocess.run([program, "--verbose", log], env=env,
                               cwd=folder, capture_output=True, check=True)
        if b": %d calls;" % calls not in check.stderr:
            sys.exit("vornakel-callers did not find the %d calls: %s" % (
                calls, check.stderr.decode(errors="replace")))

    # The newest calls of a big log cost no more than its end.
    big_calls = 1_000_000
    big = os.path.join(folder, "BIG.LOG")
    big_size = write_call_log(big, big_calls)
    tail = os.path.join(folder, "TAIL.LOG")
    with open(big, "rb") as f:
        f.seek(big_size - 64 * 1024)
        write(tail, f.read())
    check_calls(big, big_calls)
    newest = subprocess.run([program, big], env=env, cwd=folder,
                            capture_output=True, check=True).stdout
    if subprocess.run([program, tail], env=env, cwd=folder,
                      capture_output=True, check=True).stdout != newest:
        sys.exit("the log's last 64 KiB list other calls than the log")
    tail_runs = max(runs, 30)
    print("vornakel-callers, the newest 10 calls of a log of %d calls (%d "
          "bytes) against the same from its last 64 KiB (median of %d runs)"
          % (big_calls, big_size, tail_runs))
    medians = alternate(tail_runs, {
        "big": ([program, big], env, folder),
        "tail": ([program, tail], env, folder)})
    ratio = medians["big"] / medians["tail"]
    cat = alternate(3, {"cat": ([shutil.which("cat"), big], env, folder)})
    print("  the log: %s; its last 64 KiB: %s; ratio %.2f (cat of the log: "
          "%s)" % (ms(medians["big"]), ms(medians["tail"]), ratio,
                   ms(cat["cat"])))
    report.bound("newest 10 of the log / of its last 64 KiB", ratio, 2)

    # The whole log of 100,000 calls, plain and compressed.
    calls = 100_000
    print("vornakel-callers on a log of %d calls, read whole (median of %d "
          "runs)" % (calls, runs))
    plain = os.path.join(folder, "VORNAKEL.LOG")
    packed = os.path.join(folder, "VORNAKEL.LOG.1.gz")
    text = call_log(calls)
    write(plain, text)
    write(packed, gzip.compress(text, 6))
    del text
    check_calls(plain, calls)
    zcat = shutil.which("zcat")
    cases = {
        "plain": ([program, "--summary", plain], env, folder),
        "gzip": ([program, packed], env, folder),
        "zcat": ([zcat, packed], env, folder),
        "summary": ([program, "--summary", "--format", "json", "--limit",
                     "1000", plain], env, folder),
        "json": ([program, "--limit", "100000", "--format", "json", big],
                 env, folder),
    }
    medians = alternate(runs, cases)
    inflate = medians["gzip"] / medians["zcat"]
    print("  log of %d bytes, --summary: %s; gzip (%d bytes): %s against "
          "zcat %s, ratio %.2f; --summary --format json --limit 1000: %s" % (
              os.path.getsize(plain), ms(medians["plain"]),
              os.path.getsize(packed), ms(medians["gzip"]),
              ms(medians["zcat"]), inflate, ms(medians["summary"])))
    print("  --limit 100000 --format json, the log of %d calls: %s" % (
        big_calls, ms(medians["json"])))
    report.bound("gzip log / zcat of it", inflate, 1)
    for name in ("plain", "gzip", "summary", "json"):
        report.bound("%s, seconds" % name, medians[name], 3)

    # Logs that hold nothing a listing can use: memory stays bounded, and
    # the one without calls is read through once.
    hostile = {
        "no line break": os.path.join(folder, "NOBREAK.LOG"),
        "no calls": os.path.join(folder, "NOCALLS.LOG"),
    }
    with open(hostile["no line break"], "wb") as f:
        for _ in range(256):
            f.write(b"x" * (1 << 20))
    with open(hostile["no calls"], "wb") as f:
        line = b"21:14:03 - Loading Basic Configuration\r\n"
        for _ in range(256):
            f.write(line * ((1 << 20) // len(line)))
    medians = alternate(max(1, runs // 2), {
        name: ([program, path], env, folder) for name, path in hostile.items()})
    print("  logs of 256 MiB without a line break / without calls: %s / %s"
          % (ms(medians["no line break"]), ms(medians["no calls"])))

    if not os.path.exists("/usr/bin/time"):
        print("  (/usr/bin/time is missing: peak memory not measured)")
        report.failures.append("peak memory (no /usr/bin/time)")
        return
    peaks = {}
    for name in ("plain", "gzip", "summary", "json"):
        command, case_env, cwd = cases[name]
        peaks[name] = max(peak_kib(command, case_env, cwd) for _ in range(3))
    for name, path in [("newest 10", big)] + list(hostile.items()):
        peaks[name] = max(peak_kib([program, path], env, folder)
                          for _ in range(3))
    print("  peak memory: " + ", ".join(
        "%s %d KiB" % (name, peak) for name, peak in peaks.items()))
    report.bound("peak memory, --limit 100000 --format json, MiB",
                 peaks["json"] / 1024, 32)
    for name, peak in peaks.items():
        if name != "json":
            report.bound("peak memory, %s, MiB" % name, peak / 1024, 16)


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%d cores (nproc), %s" % (os.cpu_count() or 0, model)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin_dir")
    parser.add_argument("benchmarks", nargs="*", metavar="BENCHMARK",
                        help="startup, profile, folders, door or callers (all "
                        "when none is named)")
    parser.add_argument("--runs", type=int, default=0,
                        help="runs per case (default: each benchmark's own)")
    parser.add_argument("--entries", type=int, default=50_000,
                        help="entries in each large folder")
    args = parser.parse_args()
    known = ["startup", "profile", "folders", "door", "callers"]
    unknown = [name for name in args.benchmarks if name not in known]
    if unknown:
        parser.error("unknown benchmark: " + ", ".join(unknown))
    args.benchmarks = args.benchmarks or known
    bin_dir = os.path.abspath(args.bin_dir)
    print("Machine: " + machine())
    report = Report()
    # Upper-case folder names, so the program's own upper-cased path finds
    # them without listing; only the system's temporary folder and those
    # above it are named in lower case.
    parent = tempfile.gettempdir()
    scratch = os.path.join(parent, "VORNAKEL-BENCH-%d" % os.getpid())
    os.mkdir(scratch)
    try:
        for name in args.benchmarks:
            if name == "startup":
                bench_startup(bin_dir, scratch, report, args.runs or 300)
            elif name == "profile":
                bench_profile(bin_dir, scratch, report, args.runs or 30)
            elif name == "folders":
                bench_folders(bin_dir, scratch, report, args.runs or 50,
                              args.entries)
            elif name == "door":
                bench_door(bin_dir, scratch, report, args.runs or 50)
            elif name == "callers":
                bench_callers(bin_dir, scratch, report, args.runs or 5)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(SEPARATOR)
    if report.failures:
        print("MISSED: " + "; ".join(report.failures))
        return 1
    print("every figure within its bound")
    return 0


if __name__ == "__main__":
    sys.exit(main())
