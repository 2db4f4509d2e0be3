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
#   - vornakel lies in C:\SF\ beside SFBBS.INI, as on a DOS machine:
#       cp /usr/bin/vornakel /srv/bbs/c/SF/
#     It reads SFBBS.INI and writes VORNAKEL.LOG in its own folder.
#   - SFBBS.INI has a section [NODE_n] with ROOT_DIRn for every node, and
#     FD_DIR=C:\FD in the section [VORN_AKEL].
#   - C:\FD\LASTCALL.FD exists: vornakel writes into it but never creates it.
#   - MAILER_COMMAND and BBS_COMMAND name two programs (small scripts that
#     start FrontDoor and Spitfire in your DOS emulator) that take the node
#     number as their one argument.
#
# Afterwards, vornakel-lastcall shows who called last:
#   VORNAKEL_DRIVE_C=/srv/bbs/c vornakel-lastcall 'C:\FD\LASTCALL.FD'

set -u

BBS_DRIVE_C=${BBS_DRIVE_C:-/srv/bbs/c}
MAILER_COMMAND=${MAILER_COMMAND:-/srv/bbs/bin/mailer}
BBS_COMMAND=${BBS_COMMAND:-/srv/bbs/bin/bbs}
VORNAKEL=${VORNAKEL:-$BBS_DRIVE_C/SF/vornakel}

# vornakel finds C:\... in this folder.
export VORNAKEL_DRIVE_C="$BBS_DRIVE_C"

# Everything the loops need, checked before any node starts.
for program in "$MAILER_COMMAND" "$BBS_COMMAND" "$VORNAKEL"; do
  if [ ! -x "$program" ]; then
    echo "bbs-nodes: $program is missing or not executable" >&2
    exit 1
  fi
done
if [ ! -f "$(dirname "$VORNAKEL")/SFBBS.INI" ]; then
  echo "bbs-nodes: no SFBBS.INI beside $VORNAKEL" >&2
  exit 1
fi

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
    fi
  done
  echo "bbs-nodes: node $node stopped" >&2
}

if [ $# -eq 0 ]; then
  set -- 1 2
fi
for node in "$@"; do
  run_node "$node" &
done
wait
