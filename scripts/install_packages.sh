#!/bin/bash
# Installs those of the named Debian packages that are missing, as root or through sudo.
#   bash scripts/install_packages.sh PACKAGE...
set -u
missing=()
for package in "$@"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "== installing ${missing[*]}"
sudo_command=()
[ "$(id -u)" -eq 0 ] || sudo_command=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_command[@]}" apt-get update -q && "${sudo_command[@]}" apt-get install -y -q "${missing[@]}" || {
  echo "could not install ${missing[*]}"
  exit 1
}
