#!/bin/bash
# The Windows zip: built with cpack from the Windows build, it holds both programs, stripped of their
# debug sections, how to use them (with CR LF line ends) and the license.
#   zip_test.sh WINDOWS_BUILD_FOLDER
set -u
build=$(cd "$1" && pwd)
(cd "$build" && cpack -G ZIP >/dev/null) || { echo "FAIL: cpack -G ZIP"; exit 1; }
zip=$(ls "$build"/one-extract-*-windows-x64.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || { echo "FAIL: no zip in $build"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/checks.sh"
holds() { unzip -l "$zip" | awk '{print $NF}' | grep -qx "$1"; }
for file in bin/one_extract.exe bin/one_pack.exe README-Windows.txt LICENSE; do
  check_that "the zip holds $file" holds "$file"
done
# It adds nothing to Windows, so it has nothing to uninstall: the installer alone carries uninstall.exe.
check "the zip holds these files only" "$(unzip -Z1 "$zip" | grep -v '/$' | sort | paste -sd ' ')" \
  "LICENSE README-Windows.txt bin/one_extract.exe bin/one_pack.exe"
unzip -q -o "$zip" -d "$work" || { echo "FAIL: the zip does not unpack"; exit 1; }
check_that "the programs are stripped" \
  bash -c "! x86_64-w64-mingw32-objdump -h '$work/bin/one_extract.exe' '$work/bin/one_pack.exe' | grep -q debug"
check_that "README-Windows.txt has CR LF line ends" \
  test "$(grep -c $'\r$' "$work/README-Windows.txt")" -eq "$(wc -l <"$work/README-Windows.txt")"
finish
