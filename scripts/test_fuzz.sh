#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, all at once.
# Each target first runs every input of its seed corpus in fuzz/corpus/, so
# an input that once failed is tried again on every run. Fails when any
# target reports a finding; the input that caused it is left in
# build/fuzz/findings/.
#
#   scripts/test_fuzz.sh                    every target, 20 s each
#   VORNAKEL_FUZZ_SECONDS=3600 scripts/test_fuzz.sh path_fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
seconds=${VORNAKEL_FUZZ_SECONDS:-20}
jobs=$(nproc 2>/dev/null || echo 2)

build=build/fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cc; do
    targets+=("$(basename "$source" .cc)")
  done
fi

echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}" >/dev/null

rm -rf "$build/findings" "$build/runs"
mkdir -p "$build/findings"
pids=()
for target in "${targets[@]}"; do
  run="$build/runs/$target"
  # New inputs go to a scratch corpus; the seed corpus in the repository is
  # only read.
  mkdir -p "$run/corpus" "$run/tmp"
  (
    cd "$run"
    TMPDIR="$PWD/tmp" exec "../../bin/$target" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="../../findings/$target-" \
      corpus "../../../../fuzz/corpus/$target"
  ) >"$run/output.txt" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  output="$build/runs/$target/output.txt"
  if wait "${pids[$i]}"; then
    # libFuzzer's final stats: the inputs run, and the whole seconds since
    # the process started ("Done 1234 runs in 21 second(s)").
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$output")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$output")
    rate=?
    if [ -n "$runs" ] && [ -n "$took" ] && [ "$took" -gt 0 ]; then
      rate=$((runs / took))
    fi
    echo "$target: ${runs:-?} inputs in ${took:-?} s ($rate exec/s), no finding"
  else
    failed=1
    echo "$target: FINDING (input in $build/findings/)"
    grep -v '^INFO:\|^#' "$output" | tail -n 40
  fi
  # A target that crashed ran no exit handler, so its scratch folder (named
  # after its process id, see fuzz/fuzz_support.h) is still there; it may be
  # in memory, in /dev/shm.
  for parent in "$build/runs/$target/tmp" /dev/shm /tmp; do
    rm -rf "$parent/vornakel-fuzz-${pids[$i]}-"*
  done
done
exit "$failed"
