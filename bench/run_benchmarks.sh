#!/usr/bin/env bash
# Builds the optimised programs (preset "bench") and runs the benchmarks,
# printing each figure beside its baseline and the ratios. Needs strace and
# GNU time, which it installs when missing. Arguments name the benchmarks to
# run (startup, profile, folders, door, callers; all by default) and may set
# --runs N and --entries N.
#
#   bench/run_benchmarks.sh
#   bench/run_benchmarks.sh folders --entries 20000
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh strace time
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc 2>/dev/null || echo 2)" \
  --target vornakel vornakel-callers vornakel_noop vornakel_noop_cxx \
  vornakel_host_calls >/dev/null
exec python3 bench/run_benchmarks.py build/bench/bin "$@"
