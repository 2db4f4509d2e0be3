#!/bin/sh
# Runs several nodes of a Spitfire BBS with the FrontDoor mailer on one Linux
# machine, and records every call with vornakel so that the mailer knows who
# called last.
#
#   usage: bbs-nodes.sh [NODE...]        (nodes 1 and 2 when none are given)
#
# Every node goes round the same loop, on its own, until its mailer ends with
# a non-zero status (the sysop shut it down):
#
#   1. the mailer waits for a call and ends with status 0 when a caller wants
#      the BBS;
#   2. the BBS runs the session and leaves SFDOORS.DAT in the node's root
#      directory (ROOT_DIRn in SFBBS.INI);
#   3. vornakel /N:n writes that caller at the start of C:\FD\LASTCALL.FD.
#
# Set up once:
#   - Drive C: of the BBS is a folder of this machine, BBS_DRIVE_C below. The
#     DOS programs see the same folder as their drive C: (set that up in the
#     DOS emulator that runs them).
#   - vornakel lies in C:\SF\ beside SFBBS.INI, as on a DOS machine: copy
#     the installed program there, or link it (it then finds SFBBS.INI and
#     writes VORNAKEL.LOG beside the link):
#       cp /usr/bin/vornakel /srv/bbs/c/SF/
#       ln -s /usr/bin/vornakel /srv/bbs/c/SF/vornakel
#     The folder and the file are found in any letter case (sf/VORNAKEL).
#     To use a program elsewhere, name it in VORNAKEL (its SFBBS.INI and
#     VORNAKEL.LOG are then in that program's folder):
#       VORNAKEL=/srv/bbs/c/TOOLS/vornakel bbs-nodes.sh 1 2
#   - SFBBS.INI has a section [NODE_n] with ROOT_DIRn for every node, and
#     FD_DIR=C:\FD in the section [VORN_AKEL].
#   - C:\FD\LASTCALL.FD exists: vornakel writes into it but never creates it.
#   - MAILER_COMMAND and BBS_COMMAND name two programs (small scripts that
#     start FrontDoor and Spitfire in your DOS emulator) that take the node
#     number as their one argument. example/dosbox/ has such a pair for
#     DOSBox, with DOS stand-ins to try the loop (README: Beside DOSBox).
#
# SIGTERM or SIGINT (Ctrl-C) stops every node at once, whatever it is
# running, and the script ends when they have: each node loop runs in a
# process group of its own, which the script ends as a whole.
#
# VORNAKEL_BIN, when set, is the folder that holds vornakel-callers and
# vornakel-ini (a build's bin/, say): they are taken from there, never from
# PATH, unless VORNAKEL_CALLERS or VORNAKEL_INI names one itself.
#
# After each recorded call the last-callers bulletin that Spitfire shows is
# made anew by vornakel-callers (when it is on PATH or in VORNAKEL_BIN, or
# named in VORNAKEL_CALLERS) from VORNAKEL.LOG and its rotated copies
# (VORNAKEL.LOG.1, VORNAKEL.LOG.2.gz, ...), so that a rotation takes no
# caller off it: BULLETIN is its DOS path (default
# C:\SF\DISPLAY\LASTCALL.ANS, in a folder that exists: mkdir it once) and
# BULLETIN_CALLS the number of callers it lists (default 10). It is replaced
# in one step, so a caller on another node who is reading it sees it whole.
#
# WEB_PAGE, when set, names the BBS's web page of its last callers, made
# anew after the bulletin: the same callers with the calls per node and per
# day, one HTML file in UTF-8 that loads and runs nothing, replaced in one
# step so that the web server never serves half of it. It is a host path
# (or a DOS path) in a folder that exists, for example
# WEB_PAGE=/var/www/bbs/callers.html; empty, the default, makes no page.
#
# Afterwards, vornakel-lastcall shows who called last:
#   VORNAKEL_DRIVE_C=/srv/bbs/c vornakel-lastcall 'C:\FD\LASTCALL.FD'

set -u

# find_name DIR NAME: prints DIR/NAME with NAME as it is spelled on disk,
# in any letter case (the exact spelling first), as vornakel finds files.
# Ends with 1 when there is no such entry.
find_name() {
  if [ -e "$1/$2" ]; then
    printf '%s\n' "$1/$2"
    return 0
  fi
  # A pattern that matches NAME in any letter case: SF gives [Ss][Ff].
  rest=$2
  pattern=
  while [ -n "$rest" ]; do
    char=${rest%"${rest#?}"}
    rest=${rest#?}
    case $char in
      [A-Za-z]) # ASCII letters only, as vornakel folds them
        upper=$(printf %s "$char" | tr a-z A-Z)
        lower=$(printf %s "$char" | tr A-Z a-z)
        pattern="${pattern}[$upper$lower]" ;;
      *) pattern="$pattern$char" ;;
    esac
  done
  for entry in "$1"/$pattern; do
    if [ -e "$entry" ]; then
      printf '%s\n' "$entry"
      return 0
    fi
  done
  return 1
}

BBS_DRIVE_C=${BBS_DRIVE_C:-/srv/bbs/c}
MAILER_COMMAND=${MAILER_COMMAND:-/srv/bbs/bin/mailer}
BBS_COMMAND=${BBS_COMMAND:-/srv/bbs/bin/bbs}
if [ -z "${VORNAKEL:-}" ]; then
  VORNAKEL=$BBS_DRIVE_C/SF/vornakel
  if sf=$(find_name "$BBS_DRIVE_C" SF) && program=$(find_name "$sf" vornakel)
  then
    VORNAKEL=$program
  fi
fi
VORNAKEL_BIN=${VORNAKEL_BIN:-}
if [ -n "$VORNAKEL_BIN" ]; then
  # Only that folder's, so that one installed elsewhere is never taken.
  if [ -z "${VORNAKEL_CALLERS:-}" ]; then
    VORNAKEL_CALLERS=
    if [ -x "$VORNAKEL_BIN/vornakel-callers" ]; then
      VORNAKEL_CALLERS=$VORNAKEL_BIN/vornakel-callers
    fi
  fi
  # For the mailer and BBS scripts (example/dosbox/), which read profiles.
  VORNAKEL_INI=${VORNAKEL_INI:-$VORNAKEL_BIN/vornakel-ini}
  export VORNAKEL_INI
elif [ -z "${VORNAKEL_CALLERS:-}" ]; then
  VORNAKEL_CALLERS=$(command -v vornakel-callers 2>/dev/null) || VORNAKEL_CALLERS=
fi
BULLETIN=${BULLETIN:-'C:\SF\DISPLAY\LASTCALL.ANS'}
BULLETIN_CALLS=${BULLETIN_CALLS:-10}
WEB_PAGE=${WEB_PAGE:-}  # e.g. /var/www/bbs/callers.html
# The node loops (this script, started again for each node) take them over.
export BBS_DRIVE_C MAILER_COMMAND BBS_COMMAND VORNAKEL VORNAKEL_BIN \
  VORNAKEL_CALLERS BULLETIN BULLETIN_CALLS WEB_PAGE

# vornakel finds C:\... in this folder.
export VORNAKEL_DRIVE_C="$BBS_DRIVE_C"

# refresh_bulletin: the bulletin made anew from the log beside vornakel and
# its rotated copies, which vornakel-callers finds itself. A bulletin that
# cannot be made does not stop the node either.
refresh_bulletin() {
  log=$(find_name "$(dirname "$VORNAKEL")" VORNAKEL.LOG) &&
    "$VORNAKEL_CALLERS" --rotated --format ansi --limit "$BULLETIN_CALLS" \
      --output "$BULLETIN" "$log" ||
    echo "bbs-nodes: node $node: the bulletin $BULLETIN was not made" >&2
}

# refresh_web_page: the web page made anew from the same logs, when
# WEB_PAGE names one.
refresh_web_page() {
  [ -n "$WEB_PAGE" ] || return 0
  log=$(find_name "$(dirname "$VORNAKEL")" VORNAKEL.LOG) &&
    "$VORNAKEL_CALLERS" --rotated --format html --summary \
      --limit "$BULLETIN_CALLS" \
      --output "$WEB_PAGE" "$log" ||
    echo "bbs-nodes: node $node: the web page $WEB_PAGE was not made" >&2
}

run_node() {
  node=$1
  while "$MAILER_COMMAND" "$node"; do
    "$BBS_COMMAND" "$node"
    # The banner and progress lines are meant for a DOS console; the log
    # keeps the details. A call that was not recorded does not stop the
    # node: the next caller is more important.
    if ! "$VORNAKEL" "/N:$node" >/dev/null; then
      echo "bbs-nodes: node $node: call not recorded, see" \
        "$(dirname "$VORNAKEL")/VORNAKEL.LOG" >&2
    elif [ -n "$VORNAKEL_CALLERS" ]; then
      refresh_bulletin
      refresh_web_page
    fi
  done
  echo "bbs-nodes: node $node stopped" >&2
}

# One node loop, started by the loop below: run it and end.
if [ "${1:-}" = --node-loop ]; then
  run_node "$2"
  exit 0
fi

# Everything the loops need, checked before any node starts.
for program in "$MAILER_COMMAND" "$BBS_COMMAND" "$VORNAKEL"; do
  if [ ! -x "$program" ]; then
    echo "bbs-nodes: $program is missing or not executable" >&2
    exit 1
  fi
done
if ! find_name "$(dirname "$VORNAKEL")" SFBBS.INI >/dev/null; then
  echo "bbs-nodes: no SFBBS.INI beside $VORNAKEL" >&2
  exit 1
fi

# stop STATUS: ends every node loop with all it is running (the mailer, the
# BBS, their emulators), waits for them and ends the script.
stop() {
  trap '' TERM INT
  for loop in $loops; do
    # The group is the loop's pid once setsid has run; before that, the pid
    # alone is all there is.
    kill -TERM "-$loop" 2>/dev/null || kill -TERM "$loop" 2>/dev/null
  done
  wait
  exit "$1"
}

if [ $# -eq 0 ]; then
  set -- 1 2
fi
loops=
trap 'stop 143' TERM
trap 'stop 130' INT
for node in "$@"; do
  setsid sh "$0" --node-loop "$node" &
  loops="$loops $!"
done
wait
