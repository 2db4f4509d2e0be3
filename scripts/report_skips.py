#!/usr/bin/env python3
"""Prints one short line that says how many tests the test command skipped,
per stage, and the most frequent reasons, and names the record that holds
each skipped test with its stage and reason (lines of stage, test and
reason, separated by tabs, as the test runners wrote them). A line whose
stage is "ran" ("ran", the stage, the test) says that a later test ran that
test after all, so its skip in that stage does not count.

    scripts/report_skips.py RECORD
"""

import collections
import sys


RAN = "ran"

# How many reasons the line names, and how much of each reason's words:
# the line stays one that a person reads, whatever the record holds.
NAMED_REASONS = 2
REASON_WIDTH = 44


def shortened(reason, width=REASON_WIDTH):
    """`reason` cut at a word to at most `width` characters, "..." ending
    a cut one."""
    if len(reason) <= width:
        return reason
    words = reason[:width - 3]
    if " " in words:
        words = words.rsplit(" ", 1)[0]
    return words.rstrip(" ,;:(") + "..."


def plural(count, word):
    return "%d %s%s" % (count, word, "" if count == 1 else "s")


def summary(lines, record_name):
    records = [line.rstrip("\n").split("\t") for line in lines]
    records = [fields for fields in records if len(fields) == 3]
    ran = {(stage, test) for kind, stage, test in records if kind == RAN}
    stages = collections.Counter()
    reasons = collections.Counter()
    for stage, test, reason in records:
        if stage == RAN or (stage, test) in ran:
            continue
        stages[stage] += 1
        reasons[reason] += 1
    total = sum(stages.values())
    if total == 0:
        return "skipped: no test"
    # The most first, then by name.
    def most_first(counter):
        return sorted(counter.items(), key=lambda item: (-item[1], item[0]))
    per_stage = ", ".join("%s %d" % item for item in most_first(stages))
    named = most_first(reasons)[:NAMED_REASONS]
    described = ["%d %s" % (count, shortened(reason))
                 for reason, count in named]
    others = len(reasons) - len(named)
    if others:
        described.append("%s for %s" % (
            plural(total - sum(count for _, count in named), "test"),
            plural(others, "other reason")))
    return "skipped: %s (%s), by reason: %s; each test and its reason in " \
        "%s" % (plural(total, "test"), per_stage, "; ".join(described),
                record_name)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: report_skips.py RECORD")
    try:
        with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except FileNotFoundError:
        lines = []
    print(summary(lines, sys.argv[1]))


if __name__ == "__main__":
    main()
