#!/usr/bin/env python3
"""Decoys: programs named as the build's (vornakel, vornakel-ini, ...) that
fail loudly, to stand first on PATH. A test, or a script that a test runs,
that takes a program from PATH instead of the build under test gets one of
these: it says so on standard error, notes its name and arguments in the
decoys' folder and ends with status 97, so the test fails and the note says
which program was reached for.

    decoys.py make FOLDER    makes the decoys in FOLDER (kept empty of notes)
    decoys.py check FOLDER   status 1, naming each, when a decoy ran
"""

import os
import shlex
import stat
import sys

NAMES = ("vornakel", "vornakel-ini", "vornakel-lastcall", "vornakel-callers")
STATUS = 97
NOTES = "decoys-ran.txt"

_SCRIPT = """#!/bin/sh
echo "decoy $0 ran: the program was taken from PATH, not from the build \
under test" >&2
printf '%%s\\n' "$0 $*" >>%(notes)s
exit %(status)d
"""


def make(folder):
    """Makes the decoys in `folder` (created when missing), with no note
    of a run; returns `folder`."""
    os.makedirs(folder, exist_ok=True)
    notes = os.path.join(folder, NOTES)
    if os.path.exists(notes):
        os.remove(notes)
    text = _SCRIPT % {"notes": shlex.quote(notes), "status": STATUS}
    for name in NAMES:
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP |
                 stat.S_IXOTH)
    return folder


def first_on(folder, path=None):
    """A PATH value with `folder` first, then `path` (default: this
    process's PATH)."""
    rest = os.environ.get("PATH", os.defpath) if path is None else path
    return folder + os.pathsep + rest


def ran(folder):
    """The decoys that ran, each as its path and arguments."""
    try:
        with open(os.path.join(folder, NOTES)) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("make", "check"):
        sys.exit("usage: decoys.py make|check FOLDER")
    folder = sys.argv[2]
    if sys.argv[1] == "make":
        make(folder)
        return
    runs = ran(folder)
    if runs:
        sys.exit("a test took programs from PATH, not from the build under "
                 "test: " + "; ".join(runs))


if __name__ == "__main__":
    main()
