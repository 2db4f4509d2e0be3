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
# stage and reason; the last line counts them per stage and names the
# reasons seen most and this file, however the run ends, so a run on a host
# that lacks something is not taken for a full one.
mkdir -p build
skips=build/skipped-tests.tsv
export VORNAKEL_SKIP_LOG="$PWD/$skips"
: >"$VORNAKEL_SKIP_LOG"
trap 'echo "== $(python3 scripts/report_skips.py "$skips")"' EXIT

# Programs named as the build's that fail loudly stand first on PATH while
# the tests run, so that each test runs the build under test, never a
# program that is installed.
decoys=$PWD/build/decoys
python3 tests/integration/decoys.py make "$decoys"

for preset in test asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  PATH="$decoys:$PATH" VORNAKEL_SKIP_STAGE=$preset \
    ctest --preset "$preset" -j "$jobs"
  python3 tests/integration/decoys.py check "$decoys"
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
