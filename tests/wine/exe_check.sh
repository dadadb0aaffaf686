#!/bin/bash
# What the built .exe carries, read back from the file itself.
#   exe_check.sh imports EXE      no ANSI file or folder call, no narrow-path open: every path goes wide
#   exe_check.sh identity EXE VERSION   the version resource, the icon and the manifest, with the project's version
set -u
check=$1
exe=$2
source "$(dirname "$0")/../support/checks.sh"

case "$check" in
imports)
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ {print $NF}')
  [ -n "$imports" ] || stop "no import table read from $exe"
  echo "$imports" | grep -qx CreateFileW || stop "the import table does not list CreateFileW; is it read right?"
  for narrow in CreateFileA CreateDirectoryA DeleteFileA GetFileAttributesA GetFileAttributesExA \
                FindFirstFileA MoveFileA MoveFileExA GetFullPathNameA fopen _mkdir _open _stat _access; do
    echo "$imports" | grep -qx "$narrow" && stop "$exe imports $narrow, which takes a path in the ANSI code page"
  done
  ;;
identity)
  version=$3
  resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc) || stop "no resources read from $exe"
  program=$(basename "$exe" .exe)
  for value in "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" "\"ProductName\", \"$program\"" \
               "\"OriginalFilename\", \"$program.exe\""; do
    grep -qF "$value" <<<"$resources" || stop "the version resource lacks $value"
  done
  grep -qE '"FileDescription", "[^"]+"' <<<"$resources" || stop "the version resource has no description"
  grep -qE "^ FILEVERSION ${version//./, }, 0" <<<"$resources" || stop "the binary file version is not $version"
  grep -qF '1 14 /* RT_GROUP_ICON */' <<<"$resources" || stop "no icon: Explorer would show .one files without one"
  for part in 'level=""asInvoker""' '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' '>true</longPathAware>'; do
    grep -qF "$part" <<<"$resources" || stop "the manifest lacks $part"
  done
  ;;
*)
  stop "unknown check $check"
  ;;
esac
echo "ok: $check of $exe"
