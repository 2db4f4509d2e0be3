#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite: the plain
# build, then the AddressSanitizer + UndefinedBehaviorSanitizer build, then
# the suites of their own (layout and static checks, fuzzing, the Debian
# package, the Windows build under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

for preset in test asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

for suite in lint fuzz package windows; do
  if [ -x "scripts/test_$suite.sh" ]; then
    echo "== $suite"
    "scripts/test_$suite.sh"
  fi
done
