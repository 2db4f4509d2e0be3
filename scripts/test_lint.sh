#!/usr/bin/env bash
# The layout and the static checks: every C++ source file must be as
# clang-format lays it out, and clang-tidy (with the checked-in .clang-tidy,
# warnings as errors) must find nothing in the system's code, its tools and
# its tests. The Windows host files are laid out here and analysed by the
# Windows stage (scripts/test_windows.sh), which has the Windows headers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh clang-format clang-tidy
jobs=$(nproc 2>/dev/null || echo 2)

# The source folders are listed, not git's index, so that a tree without
# git (an unpacked archive, a chroot) is checked alike; a list that comes
# out empty is an error, never a pass.
mapfile -t sources < <(find src tools fuzz bench -type f \
                         \( -name '*.cc' -o -name '*.h' \) | LC_ALL=C sort)
echo "== clang-format: ${#sources[@]} files"
if [ ${#sources[@]} -eq 0 ]; then
  echo "lint: no C++ source files found" >&2
  exit 1
fi
clang-format --dry-run -Werror "${sources[@]}"

# The test build's compile commands name every file and its flags.
cmake --preset test -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mapfile -t analysed < <(printf '%s\n' "${sources[@]}" |
                        grep -E '^(src|tools)/.*\.cc$' |
                        grep -v '_windows\.cc$')
echo "== clang-tidy: ${#analysed[@]} files"
if [ ${#analysed[@]} -eq 0 ]; then
  echo "lint: no files for clang-tidy" >&2
  exit 1
fi
printf '%s\n' "${analysed[@]}" |
  xargs -n 4 -P "$jobs" scripts/quiet_clang_tidy.sh -p build/test --quiet
