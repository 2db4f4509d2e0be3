#!/usr/bin/env bash
# Builds the Debian package from a release build in build/package, checks its
# metadata and contents (the documentation and examples among them), unpacks
# it into a temporary root and runs what it holds: vornakel on a small BBS
# tree (copied there and linked there), vornakel-lastcall on the result, and
# man on every manual page. lintian must find no error and no warning. Also
# checks what `cmake --install` puts where.
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-shlibdeps (dpkg-dev) works out the package's dependencies;
# dpkg-parsechangelog (dpkg-dev too) reads the package's changelog.
scripts/setup.sh dpkg-dev lintian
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
# Warnings are errors here too: an optimised build warns of things the
# test build does not see.
quietly cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORNAKEL_TESTS=OFF \
  -DVORNAKEL_WERROR=ON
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
for program in vornakel vornakel-lastcall vornakel-ini vornakel-callers; do
  if [ -x "$build/bin/$program" ]; then programs+=("$program"); fi
done
pages=(vornakel.1 vornakel-ini.1 vornakel-lastcall.1 vornakel-callers.1)
# What the README says the package carries in /usr/share/doc/vornakel/, each
# the file of the same name in the sources.
docs=(README.md:README.md
      examples/bbs-nodes.sh:example/bbs-nodes.sh
      examples/vornakel.logrotate:example/vornakel.logrotate)
for kit in bbs bbs.asm dos-run dos.inc mailer mailer.asm node.conf; do
  docs+=("examples/dosbox/$kit:example/dosbox/$kit")
done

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
doc=./usr/share/doc/vornakel
expected+=("$doc/copyright" "$doc/changelog.Debian.gz"
           ./usr/share/lintian/overrides/vornakel)
for entry in "${docs[@]}"; do expected+=("$doc/${entry%%:*}"); done
actual=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
for entry in "${docs[@]}"; do
  printf '%s\n' "$actual" | grep -qxF "$doc/${entry%%:*}" ||
    fail "the package lacks $doc/${entry%%:*}"
done
[ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "unexpected contents:
$actual"
printf '%s\n' "$listing" | while read -r mode owner _ _ _ name; do
  [ "$owner" = root/root ] || fail "$name is owned by $owner"
  case "$name" in
    */) [ "$mode" = drwxr-xr-x ] || fail "$name has mode $mode" ;;
    ./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || fail "$name has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "$name has mode $mode" ;;
  esac
done
printf '%s\n' "$actual" | sed 's/^/   /'

echo "== lintian"
# lintian says so when it runs as root, as CI does; that line is no finding.
# The static programs pass through the package's override, which states why.
findings=$(lintian --fail-on error,warning "$deb" 2>&1) || {
  printf '%s\n' "$findings" >&2
  fail "lintian reports errors or warnings"
}
printf '%s\n' "$findings" |
  sed -e '/^running with root privileges/d' -e '/^$/d' -e 's/^/   /'
echo "   no error, no warning"

echo "== unpacked files"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
control="$scratch/control"
dpkg-deb -e "$deb" "$control"
# md5sums names every file of the package once, with its true sum.
(cd "$root" && md5sum -c --quiet "$control/md5sums") ||
  fail "md5sums does not match the files"
[ "$(awk '{ print "./" $2 }' "$control/md5sums" | sort)" = "$actual" ] ||
  fail "md5sums does not list exactly the package's files"
echo "   md5sums matches every file"

# The copyright file is DEP-5 and carries the licence text of LICENSE.
copyright="$root/usr/share/doc/vornakel/copyright"
head -n 1 "$copyright" | grep -qxF \
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -qxF 'Copyright: 2026 The VORNAKEL developers' "$copyright" ||
  fail "copyright does not name the holder"
[ "$(grep -c '^License: Expat$' "$copyright")" -eq 2 ] ||
  fail "copyright does not give the Expat licence with its text"
# The text is the stand-alone License paragraph, the last one: each line
# indented by a blank, " ." for an empty line.
licence_text=$(awk '/^License: Expat$/ { n++; next } n == 2' "$copyright" |
  sed -e 's/^ //' -e 's/^\.$//')
[ "$licence_text" = "$(sed -n '/^Permission /,$p' LICENSE)" ] ||
  fail "copyright's licence text differs from LICENSE"

# The changelog: gzip -9n (no name, no time stamp), the package's version.
changelog="$root/usr/share/doc/vornakel/changelog.Debian.gz"
header=$(od -An -tx1 -N10 "$changelog" | tr -d ' \n')
[ "$header" = 1f8b0800000000000203 ] ||
  fail "changelog.Debian.gz is not gzip -9n: $header"
[ "$(gzip -dc "$changelog" | dpkg-parsechangelog -l - -S Version)" = 1.0.0-1 ] ||
  fail "changelog.Debian does not start with 1.0.0-1"
echo "   copyright (DEP-5, Expat) and changelog.Debian.gz (1.0.0-1) as expected"
for entry in "${docs[@]}"; do
  cmp -s "$root/usr/share/doc/vornakel/${entry%%:*}" "${entry#*:}" ||
    fail "${entry%%:*} in the package differs from ${entry#*:}"
done
echo "   README.md and examples/ are the sources' files:"
printf '     %s\n' "${docs[@]%%:*}"

echo "== unpacked programs"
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
# FrontDoor's new, empty LASTCALL.FD holds no caller yet.
shown=$(VORNAKEL_DRIVE_C="$c" "$root/usr/bin/vornakel-lastcall" \
  'C:\FD\LASTCALL.FD') || fail "vornakel-lastcall fails on an empty file"
[ "$shown" = "no caller recorded yet" ] ||
  fail "vornakel-lastcall on an empty file: $shown"
# Then a link to the installed program in its place, so upgrades reach it:
# it still keeps its profile and log beside the link.
for how in copied linked; do
  rm -f "$c/SF/vornakel"
  if [ "$how" = copied ]; then
    cp "$root/usr/bin/vornakel" "$c/SF/vornakel"
  else
    ln -s "$root/usr/bin/vornakel" "$c/SF/vornakel"
  fi
  status=0
  VORNAKEL_DRIVE_C="$c" TZ=UTC0 "$c/SF/vornakel" /N:1 >"$scratch/console" ||
    status=$?
  [ "$status" -eq 0 ] || fail "vornakel ($how) exited with $status"
  echo "   vornakel /N:1 ($how): exit 0, LASTCALL.FD is" \
    "$(wc -c <"$c/FD/LASTCALL.FD") bytes"
done
[ "$(grep -c 'LASTCALL.FD updated successfully' "$c/SF/VORNAKEL.LOG")" -eq 2 ] ||
  fail "VORNAKEL.LOG does not report both updates"
[ -z "$(find "$root/usr/bin" -newer "$c/SF/SFDOORS.DAT" ! -type d)" ] &&
  [ ! -e "$root/usr/bin/VORNAKEL.LOG" ] ||
  fail "the linked program wrote beside the installed one"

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

if [ -x "$root/usr/bin/vornakel-callers" ]; then
  # The two runs above are two calls in the log, the newest first.
  listed=$(VORNAKEL_DRIVE_C="$c" "$root/usr/bin/vornakel-callers" --format csv \
    'C:\SF\VORNAKEL.LOG')
  [ "$(printf '%s\n' "$listed" | grep -c ',3,42,50,33600,ADA LOVELACE,LONDON')" \
    -eq 2 ] || fail "vornakel-callers listed: $listed"
  mkdir -p "$c/SF/DISPLAY"
  VORNAKEL_DRIVE_C="$c" "$root/usr/bin/vornakel-callers" --format ansi \
    --output 'C:\SF\DISPLAY\LASTCALL.ANS' "$c/SF/VORNAKEL.LOG" ||
    fail "vornakel-callers could not write the bulletin"
  grep -q 'ADA LOVELACE' "$c/SF/DISPLAY/LASTCALL.ANS" ||
    fail "the bulletin lacks the caller"
  echo "   vornakel-callers: 2 calls listed, bulletin written"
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
# The licence, changelog and lintian override belong to the package only.
[ ! -e "$prefix/share/lintian" ] && [ ! -e "$prefix/share/doc" ] ||
  fail "cmake --install put the package's own files under $prefix"
echo "   bin/ and share/man/man1/ under $prefix as expected"
echo "== package test passed"
