#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 and runs the shared
# integration tests on the .exe files under Wine, so that the Windows build
# is held to the same console bytes, log lines and file bytes as the Linux
# one. Installs the cross compiler and Wine when they are missing.
# VORNAKEL_WINDOWS_BUILD names the build folder (build/windows, the
# preset's, by default), so that builds of different trees need not share
# one.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VORNAKEL_WINDOWS_BUILD:-build/windows}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

scripts/setup.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 clang-tidy
jobs=$(nproc 2>/dev/null || echo 2)

echo "== windows build"
cmake --preset windows -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$build" -j "$jobs"

# The Windows host files, analysed as the lint stage analyses the rest
# (the checked-in .clang-tidy, warnings as errors), for the Windows target:
# clang takes the cross compiler's C++ library and the mingw-w64 headers,
# and its own in place of GCC's built-in ones.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
# GCC's own warning options that clang lacks are not clang's concern.
tidy_args=(--extra-arg-before=--target=x86_64-w64-mingw32
           --extra-arg-before=-nostdinc++
           --extra-arg=-Wno-unknown-warning-option)
while read -r folder; do
  tidy_args+=("--extra-arg-before=-isystem$folder")
done < <("$compiler" -xc++ -E -v - </dev/null 2>&1 |
         sed -n '/^#include <...> search starts here:/,/^End of search list/p' |
         sed -n 's/^ \(\/.*\/include\/c++.*\)$/\1/p')
tidy_args+=(--extra-arg-before=-isystem/usr/x86_64-w64-mingw32/include)
mapfile -t windows_files < <(find src tools -name '*_windows.cc' | LC_ALL=C sort)
echo "== windows: clang-tidy on ${#windows_files[@]} files"
if [ ${#windows_files[@]} -eq 0 ]; then
  echo "windows: no Windows host files found" >&2
  exit 1
fi
printf '%s\n' "${windows_files[@]}" |
  xargs -n 2 -P "$jobs" scripts/quiet_clang_tidy.sh -p "$build" --quiet \
    "${tidy_args[@]}"

# A Wine installation of its own inside the build folder: no window (CI has
# no display), no offer to install Mono or Gecko, and of Wine's messages
# only its errors, so that a program that Wine itself failed to start says
# why on its standard error, in the failing test's output.
export WINEPREFIX="$build/wine"
export WINEDEBUG=-all,err+all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The prefix is this script's own: whatever still runs in it is left from
# an earlier run that was cut short.
wineserver -k 2>/dev/null || true
wineserver -w
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== windows: preparing the Wine prefix (once)"
  if ! wineboot -i >"$build/wineboot.log" 2>&1; then
    cat "$build/wineboot.log" >&2
    exit 1
  fi
  wineserver -w
fi
# One Wine server for all the tests, instead of one started (and waited for)
# per program run; it is stopped however the tests end.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first program starts Wine's background services, which keep the
# standard streams they inherit open: started here on /dev/null, they never
# hold a test's pipes.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1

# Every program starts with the address space laid out as the last time.
# Debian's Wine has no preloader, so with a random layout the new process's
# heap now and then lands where Wine must map its shared data, and about one
# start in 12,000 ends with status 1 and nothing written
# (err:virtual:virtual_alloc_first_teb); without randomisation none do.
runner="setarch x86_64 -R wine"

# The host's form of a path under Wine: the Linux tree is drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The unit tests' temporary folders lie off drive C:, which they map to a
# folder of their own, as a sysop's VORNAKEL_DRIVE_C would (Wine's TEMP is
# its registry's, not the environment's).
unit_temp="$build/unit-temp"
rm -rf "$unit_temp"
mkdir -p "$unit_temp"
for variable in TEMP TMP; do
  $runner reg add 'HKCU\Environment' /v "$variable" /t REG_SZ \
    /d "$(windows_path "$unit_temp")" /f >/dev/null
done
echo "== windows unit tests under Wine"
skip_log=()
if [ -n "${VORNAKEL_SKIP_LOG:-}" ]; then
  skip_log=(VORNAKEL_SKIP_LOG="$(windows_path "$VORNAKEL_SKIP_LOG")")
fi
env "${skip_log[@]}" $runner "$build/bin/vornakel_unit_tests.exe" \
  --gtest_brief=1
rm -rf "$unit_temp"
# The programs of the integration tests, and cmd's own "for /f", take the
# prefix's usual temporary folder again, which exists.
for variable in TEMP TMP; do
  $runner reg delete 'HKCU\Environment' /v "$variable" /f >/dev/null
done

echo "== windows tests under Wine"
bin_dir="$build/bin"
cd tests/integration
VORNAKEL_BIN_DIR="$bin_dir" VORNAKEL_RUNNER="$runner" VORNAKEL_EXE_SUFFIX=.exe \
  python3 run_tests.py "$@"
