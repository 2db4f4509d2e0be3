#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite: the plain
# build, then the AddressSanitizer + UndefinedBehaviorSanitizer build, then
# the suites of their own (layout and static checks, fuzzing, the Debian
# package, the Windows build under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

# Every test that is skipped, by whichever runner, is noted here with its
# reason; the last line says how many were skipped and why, however the
# run ends, so a run on a host that lacks something is not taken for a
# full one.
mkdir -p build
export VORNAKEL_SKIP_LOG="$PWD/build/skipped-tests.tsv"
: >"$VORNAKEL_SKIP_LOG"
trap 'echo "== $(python3 scripts/report_skips.py "$VORNAKEL_SKIP_LOG")"' EXIT

for preset in test asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  VORNAKEL_SKIP_STAGE=$preset ctest --preset "$preset" -j "$jobs"
done

# Every stage is part of the command: one that is missing or cannot be run
# fails it, so that a lost script never passes for a green run.
for suite in lint fuzz package windows; do
  if [ ! -x "scripts/test_$suite.sh" ]; then
    echo "test: scripts/test_$suite.sh is missing or not executable" >&2
    exit 1
  fi
  echo "== $suite"
  VORNAKEL_SKIP_STAGE=$suite "scripts/test_$suite.sh"
done
