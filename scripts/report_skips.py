#!/usr/bin/env python3
"""Prints one line that says how many tests the test command skipped and
why, grouped by reason, from the record the test runners wrote (lines of
stage, test and reason, separated by tabs).

    scripts/report_skips.py RECORD
"""

import collections
import sys


def summary(lines):
    by_reason = collections.OrderedDict()
    for line in lines:
        fields = line.rstrip("\n").split("\t")
        if len(fields) != 3:
            continue
        stage, _, reason = fields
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
