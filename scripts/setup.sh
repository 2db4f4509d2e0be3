#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only
# those that are missing. Extra package names may be given as arguments.
set -euo pipefail

packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev python3 man-db
          groff-base file time logrotate dosbox nasm strace zlib1g-dev "$@")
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
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
