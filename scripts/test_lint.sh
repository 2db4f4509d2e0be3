#!/usr/bin/env bash
# The layout and the static checks: every C++ source file must be as
# clang-format lays it out, and clang-tidy (with the checked-in .clang-tidy,
# warnings as errors) must find nothing in the system's code, its tools and
# its tests. The Windows host files are laid out but not analysed here: this
# host has no Windows headers for clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh clang-format clang-tidy
jobs=$(nproc 2>/dev/null || echo 2)

mapfile -t sources < <(git ls-files '*.cc' '*.h')
echo "== clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

# The test build's compile commands name every file and its flags.
cmake --preset test -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mapfile -t analysed < <(git ls-files 'src/*.cc' 'tools/*.cc' |
                        grep -v '_windows\.cc$')
echo "== clang-tidy: ${#analysed[@]} files"
printf '%s\n' "${analysed[@]}" |
  xargs -n 4 -P "$jobs" clang-tidy -p build/test --quiet
