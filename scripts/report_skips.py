#!/usr/bin/env python3
"""Prints one line that says how many tests the test command skipped and
why, grouped by reason, from the record the test runners wrote (lines of
stage, test and reason, separated by tabs). A line whose stage is "ran"
("ran", the stage, the test) says that a later test ran that test after
all, so its skip in that stage does not count.

    scripts/report_skips.py RECORD
"""

import collections
import sys


RAN = "ran"


def summary(lines):
    records = [line.rstrip("\n").split("\t") for line in lines]
    records = [fields for fields in records if len(fields) == 3]
    ran = {(stage, test) for kind, stage, test in records if kind == RAN}
    by_reason = collections.OrderedDict()
    for stage, test, reason in records:
        if stage == RAN or (stage, test) in ran:
            continue
        by_reason.setdefault(reason, collections.Counter())[stage] += 1
    total = sum(sum(stages.values()) for stages in by_reason.values())
    if total == 0:
        return "skipped: no test"
    groups = sorted(by_reason.items(), key=lambda item: -sum(item[1].values()))
    described = "; ".join(
        "%d %s (%s)" % (sum(stages.values()), reason,
                        ", ".join("%s %d" % (stage, count)
                                  for stage, count in sorted(stages.items())))
        for reason, stages in groups)
    return "skipped: %d test%s, by reason: %s" % (
        total, "" if total == 1 else "s", described)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: report_skips.py RECORD")
    try:
        with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except FileNotFoundError:
        lines = []
    print(summary(lines))


if __name__ == "__main__":
    main()
