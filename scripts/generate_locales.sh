#!/bin/bash
# Generates the named UTF-8 locales where they are missing, as root or through sudo (Debian's locales).
#   bash scripts/generate_locales.sh ja_JP zh_CN ...
set -u
missing=()
for locale in "$@"; do
  locale -a 2>/dev/null | grep -qix "$locale.utf8" || missing+=("$locale")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "== generating the locales ${missing[*]}"
sudo_command=()
[ "$(id -u)" -eq 0 ] || sudo_command=(sudo)
for locale in "${missing[@]}"; do
  grep -q "^$locale.UTF-8 UTF-8" /etc/locale.gen ||
    echo "$locale.UTF-8 UTF-8" | "${sudo_command[@]}" tee -a /etc/locale.gen >/dev/null
done
"${sudo_command[@]}" locale-gen >/dev/null || { echo "could not generate ${missing[*]}"; exit 1; }
