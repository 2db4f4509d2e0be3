#!/usr/bin/env bash
# Sets up what is missing, builds the programs, and runs vornakel once for
# node 1 on a copy of the sample BBS tree (drive C: mapped to the copy), then
# shows what it did.
set -euo pipefail
cd "$(dirname "$0")/.."

# The demo only builds the programs: a C++ compiler, CMake, make and zlib
# (which vornakel-callers reads compressed logs with).
scripts/setup.sh --only g++ cmake make zlib1g-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
bin="$PWD/build/release/bin"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vornakel-demo.XXXXXX")
cp -R sample/c "$scratch/c"
# The program lives beside SFBBS.INI, as on the BBS machine: C:\SF\.
cp "$bin/vornakel" "$scratch/c/SF/vornakel"

echo "== sample tree copied to $scratch (drive C: is $scratch/c)"
echo "== running: vornakel /N:1"
status=0
(cd "$scratch/c/SF" && VORNAKEL_DRIVE_C="$scratch/c" ./vornakel /N:1) || status=$?
echo
echo "== exit status: $status"
echo "== C:\\SF\\VORNAKEL.LOG:"
tr -d '\r' < "$scratch/c/SF/VORNAKEL.LOG"
echo "== C:\\FD\\LASTCALL.FD, first 84 bytes:"
od -A d -t x1z -v -N 84 "$scratch/c/FD/LASTCALL.FD"
echo "== the same record, as vornakel-lastcall shows it:"
VORNAKEL_DRIVE_C="$scratch/c" "$bin/vornakel-lastcall" 'C:\FD\LASTCALL.FD'
