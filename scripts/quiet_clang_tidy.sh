#!/bin/sh
# Runs clang-tidy with the arguments given and prints what it reports,
# without the compiler's "N warnings generated." counts of the warnings
# that clang-tidy filtered out itself. The output is kept until clang-tidy
# ends, so that runs side by side never mix their lines. Ends with
# clang-tidy's own status.
out=$(clang-tidy "$@" 2>&1)
status=$?
printf '%s\n' "$out" | grep -v -E '^([0-9]+ warnings? generated\.)?$' || :
exit $status
