#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only
# those that are missing.
#
#   scripts/setup.sh [PACKAGE...]          the whole list and PACKAGEs
#   scripts/setup.sh --only PACKAGE...     only the PACKAGEs given
#
# As root it runs apt-get itself, otherwise through sudo; with neither it
# names the packages to install and fails.
set -euo pipefail

packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev python3 man-db
          groff-base file time logrotate dosbox nasm strace zlib1g-dev
          chromium)
if [ "${1:-}" = --only ]; then
  shift
  if [ $# -eq 0 ]; then
    echo "usage: scripts/setup.sh --only PACKAGE..." >&2
    exit 2
  fi
  packages=()
fi
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
      grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: not root and no sudo here; as root, run:" \
      "apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
