#!/usr/bin/env bash
# Builds the Debian package from a release build in build/package, checks its
# metadata and contents, unpacks it into a temporary root and runs what it
# holds: vornakel on a small BBS tree, vornakel-lastcall on the result, and
# man on every manual page. Also checks what `cmake --install` puts where.
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-shlibdeps (dpkg-dev) works out the package's dependencies.
scripts/setup.sh dpkg-dev
jobs=$(nproc 2>/dev/null || echo 2)
build=build/package

fail() {
  echo "test_package: $*" >&2
  exit 1
}

mkdir -p "$build"
# The build's own output is shown only when a step fails.
quietly() {
  "$@" >"$build/step.log" 2>&1 || {
    cat "$build/step.log" >&2
    fail "failed: $*"
  }
}
quietly cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORNAKEL_TESTS=OFF
quietly cmake --build "$build" -j "$jobs"
rm -f "$build"/vornakel_*.deb
quietly cpack --config "$build/CPackConfig.cmake" -B "$build" -G DEB
debs=("$build"/vornakel_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "expected one .deb, got ${debs[*]}"
fi
deb=${debs[0]}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vornakel-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The programs the build made are the programs the package must hold.
programs=()
for program in vornakel vornakel-lastcall vornakel-ini; do
  if [ -x "$build/bin/$program" ]; then programs+=("$program"); fi
done
pages=(vornakel.1 vornakel-ini.1 vornakel-lastcall.1)

echo "== metadata of $(basename "$deb")"
info=$(dpkg-deb -f "$deb")
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vornakel ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0.0-1 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(field Architecture)"
[ "$(field Section)" = comm ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer is not 'Name <address>': $(field Maintainer)"
# The programs are static: the package needs no shared library.
[ -z "$(field Depends)" ] || fail "Depends: $(field Depends)"
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] ||
  fail "Description has no long part: $description"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read the package"
printf '%s\n' "$info" | sed 's/^/   /'

echo "== contents"
listing=$(dpkg-deb -c "$deb")
expected=()
for program in "${programs[@]}"; do expected+=("./usr/bin/$program"); done
for page in "${pages[@]}"; do expected+=("./usr/share/man/man1/$page.gz"); done
actual=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "unexpected contents:
$actual"
printf '%s\n' "$listing" | awk '$1 !~ /^d/' | while read -r mode owner _ _ _ name; do
  [ "$owner" = root/root ] || fail "$name is owned by $owner"
  case "$name" in
    ./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || fail "$name has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "$name has mode $mode" ;;
  esac
done
printf '%s\n' "$actual" | sed 's/^/   /'

echo "== unpacked programs"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for program in "${programs[@]}"; do
  kind=$(file -b "$root/usr/bin/$program")
  printf '%s\n' "$kind" | grep -q ', stripped' ||
    fail "$program is not stripped"
  printf '%s\n' "$kind" | grep -q 'statically linked' ||
    fail "$program is not statically linked: $kind"
done

# A BBS tree with one node; the program is copied beside SFBBS.INI as a
# sysop would do, since it keeps its profile and log in its own folder.
c="$scratch/c"
mkdir -p "$c/SF" "$c/FD"
printf '%s\r\n' "[NODE_1]" "ROOT_DIR1=C:\\SF" "" "[VORN_AKEL]" \
  "FD_DIR=C:\\FD" "" >"$c/SF/SFBBS.INI"
doors=(42 "ADA LOVELACE" x x 33600 x x x x x 50 x x x x x x x x x x x x 3
       x x x x x x x LONDON)
printf '%s\r\n' "${doors[@]}" >"$c/SF/SFDOORS.DAT"
: >"$c/FD/LASTCALL.FD"
cp "$root/usr/bin/vornakel" "$c/SF/vornakel"
status=0
VORNAKEL_DRIVE_C="$c" TZ=UTC0 "$c/SF/vornakel" /N:1 >"$scratch/console" ||
  status=$?
[ "$status" -eq 0 ] || fail "vornakel exited with $status"
grep -q 'LASTCALL.FD updated successfully' "$c/SF/VORNAKEL.LOG" ||
  fail "VORNAKEL.LOG does not report the update"
echo "   vornakel /N:1: exit 0, LASTCALL.FD is $(wc -c <"$c/FD/LASTCALL.FD") bytes"

shown=$(VORNAKEL_DRIVE_C="$c" "$root/usr/bin/vornakel-lastcall" \
  'C:\FD\LASTCALL.FD')
printf '%s\n' "$shown" | sed 's/^/   /'
for line in "User name:      ADA LOVELACE" "From:           LONDON" \
  "User number:    42" "Security level: 50" "Speed:          33600" \
  "Node:           3"; do
  printf '%s\n' "$shown" | grep -qxF "$line" || fail "lastcall lacks: $line"
done
json=$(VORNAKEL_DRIVE_C="$c" "$root/usr/bin/vornakel-lastcall" --json \
  'C:\FD\LASTCALL.FD')
[[ "$json" == '{"name":"ADA LOVELACE","city":"LONDON","user_number":42,'* ]] ||
  fail "unexpected JSON: $json"

if [ -x "$root/usr/bin/vornakel-ini" ]; then
  value=$(VORNAKEL_DRIVE_C="$c" "$root/usr/bin/vornakel-ini" get \
    'C:\SF\SFBBS.INI' VORN_AKEL FD_DIR)
  [ "$value" = 'C:\FD' ] || fail "vornakel-ini get gave: $value"
  echo "   vornakel-ini get ... FD_DIR: $value"
fi

for page in "${pages[@]}"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.gz" \
    2>&1 >/dev/null) || fail "man cannot render $page"
  [ -z "$warnings" ] || fail "man warns on $page: $warnings"
done
echo "   man -l renders ${pages[*]} without warnings"

echo "== cmake --install"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "cmake --install left out bin/$program"
done
for page in "${pages[@]}"; do
  [ -f "$prefix/share/man/man1/$page.gz" ] ||
    fail "cmake --install left out share/man/man1/$page.gz"
done
echo "   bin/ and share/man/man1/ under $prefix as expected"
echo "== package test passed"
