#!/bin/bash
# The Windows installer under Wine, in a fresh prefix: a silent install over an older version and then
# once more, its registry read back, a .one archive unpacked through the shell and a folder packed
# through its registered verb, and a silent uninstall that leaves no file and no key of ours, with an
# association another program owned before, another program's entry beside ours, a file of the user's in
# the install folder and the machine's keys (in both registry views) as they were.
#   installer_test.sh [--build] WINDOWS_BUILD_FOLDER
# (with --build it runs cpack -G NSIS there first; without, that has been done)
set -u
make_installer=false
[ "${1:-}" = --build ] && { make_installer=true; shift; }
build=$(cd "$1" && pwd)
if [ "$make_installer" = true ]; then
  (cd "$build" && cpack -G NSIS >/dev/null) || { echo "FAIL: cpack -G NSIS"; exit 1; }
fi
installer=$(ls "$build"/one-extract-*-windows-x64-setup.exe 2>/dev/null | head -n 1)
[ -n "$installer" ] || { echo "FAIL: no installer in $build"; exit 1; }
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LANG=C.UTF-8
trap 'wineserver -k >/dev/null 2>&1; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
log=$work/wine.log
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Every Wine call's own output goes to a file: a process it leaves running must not hold a pipe of ours.
quiet() { "$@" >>"$log" 2>&1 </dev/null; }
# The data of one value ("" for the default), or nothing when the key or value is missing.
reg_value() {
  local key=$1 name=$2 output
  if [ -z "$name" ]; then
    output=$(wine reg query "$key" /ve 2>/dev/null </dev/null)
  else
    output=$(wine reg query "$key" /v "$name" 2>/dev/null </dev/null)
  fi
  tr -d '\r' <<<"$output" | awk -F '    ' 'NF >= 4 && $3 ~ /^REG_/ { print $4 }'
}
key_exists() { wine reg query "$1" >/dev/null 2>&1 </dev/null; }
expect_value() {  # key name wanted what
  local got
  got=$(reg_value "$1" "$2")
  [ "$got" = "$3" ] && pass "$4" || fail "$4: $1 [$2] is '$got', not '$3'"
}
# Whether a value stands, whatever its data (an empty one included).
expect_present() {  # key name what
  wine reg query "$1" /v "$2" >/dev/null 2>&1 </dev/null && pass "$3" || fail "$3: $1 has no value $2"
}
# Waits for every process of the prefix to end: an uninstaller goes on in a copy of itself.
settle() { wineserver -w; }
windows_path() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# Runs a registered command line, '"PROGRAM" "%1"', for a file or folder as Explorer would.
run_registered() {  # command-line path
  local program
  program=$(sed -E 's/^"([^"]*)" "%1"$/\1/' <<<"$1")
  [ "$program" != "$1" ] || { fail "not a command line of the form \"PROGRAM\" \"%1\": $1"; return; }
  (cd "$(dirname "$2")" && timeout 120 wine "$program" "$(windows_path "$2")" >>"$log" 2>&1 </dev/null)
  settle
}

version=$(basename "$installer" | sed -E 's/one-extract-(.*)-windows-x64-setup.exe/\1/')
# The installer carries a version resource like the programs.
resources=$(x86_64-w64-mingw32-windres -i "$installer" -O rc 2>/dev/null)
for value in "\"FileVersion\", \"$version\"" \
             '"CompanyName", "the one_extract authors"' '"ProductName", "one_extract"'; do
  grep -qF "$value" <<<"$resources" && pass "the installer's version resource has $value" ||
    fail "the installer's version resource lacks $value"
done

quiet wineboot --init
settle
classes='HKCU\Software\Classes'
quiet wine reg add "$classes" /f  # as on Windows, where the user's classes always exist
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\one_extract'
local_data=$(windows_path "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local")  # Wine names it after the user
install_folder="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/one_extract"

# What the registry holds before anything of ours, to compare with what the uninstall leaves.
snapshot() { wine reg export "$classes" "$1" /y >/dev/null 2>&1 </dev/null; iconv -f UTF-16LE -t UTF-8 "$1" 2>/dev/null | tr -d '\r' | sort; }
# The machine's keys that a per-user install must never touch, in both registry views ("absent" for a
# key a view does not have). The rest of HKLM changes under Wine for reasons of its own.
machine_keys=('HKLM\Software\Classes' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall')
machine_snapshot() {
  local key view
  for key in "${machine_keys[@]}"; do
    for view in 32 64; do
      echo "== $key /reg:$view"
      if wine reg export "$key" "$work/machine.reg" /y "/reg:$view" >/dev/null 2>&1 </dev/null; then
        iconv -f UTF-16LE -t UTF-8 "$work/machine.reg" 2>/dev/null | tr -d '\r' | sort
      else
        echo absent
      fi
    done
  done
}

# An older version first, built from the same files, so that the real one installs over it.
older="$work/older"
(cd "$build" && cpack -G NSIS -B "$older" -D CPACK_PACKAGE_VERSION=0.9.0 -D CPACK_PACKAGE_VERSION_MAJOR=0 \
  -D CPACK_PACKAGE_VERSION_MINOR=9 -D CPACK_PACKAGE_VERSION_PATCH=0 >>"$log" 2>&1) || fail "the older installer could not be built"
older_installer=$(ls "$older"/*-setup.exe 2>/dev/null | head -n 1)

run_round() {  # "free" or "owned": whether another program owns .one before the install
  local round=$1
  echo "== $round .one"
  if [ "$round" = owned ]; then
    quiet wine reg add "$classes\\.one" /ve /d Other.Archive /f
    quiet wine reg add "$classes\\.one\\OpenWithProgids" /v Other.Archive /d "" /f
    quiet wine reg add "$classes\\Other.Archive\\shell\\open\\command" /ve /d 'notepad.exe "%1"' /f
  fi
  # A file of the user's own in the install folder, which no install or uninstall may touch.
  mkdir -p "$install_folder"
  printf 'my own notes' >"$install_folder/my notes.txt"
  local before machine_before
  before=$(snapshot "$work/before.reg")
  machine_before=$(machine_snapshot)

  if [ -n "$older_installer" ]; then
    quiet wine "$older_installer" /S && settle
    expect_value "$uninstall_key" DisplayVersion 0.9.0 "the older version installs"
  fi
  quiet wine "$installer" /S && settle || fail "the silent install failed"
  quiet wine "$installer" /S && settle || fail "the second install of the same version failed"
  [ -f "$install_folder/bin/one_extract.exe" ] && [ -f "$install_folder/bin/one_pack.exe" ] &&
    [ -f "$install_folder/README-Windows.txt" ] && [ -f "$install_folder/LICENSE" ] &&
    [ -f "$install_folder/uninstall.exe" ] && pass "the files are in %LOCALAPPDATA%\\Programs\\one_extract" ||
    fail "files missing below $install_folder"
  cmp -s "$install_folder/bin/one_extract.exe" "$payload/bin/one_extract.exe" &&
    cmp -s "$install_folder/bin/one_pack.exe" "$payload/bin/one_pack.exe" &&
    ! x86_64-w64-mingw32-objdump -h "$install_folder/bin/one_extract.exe" | grep -q debug &&
    pass "the installed programs are the installer's stripped ones, in place of the older version's" ||
    fail "the installed programs are not the installer's own"
  local programs="$local_data\\Programs\\one_extract"
  expect_value "$uninstall_key" DisplayVersion "$version" "the installed programs' entry has the version"
  expect_value "$uninstall_key" DisplayName "one_extract $version" "the entry's name is the new version's, not the older one's"
  expect_value "$uninstall_key" Publisher "the one_extract authors" "the entry names the publisher"
  expect_value "$uninstall_key" UninstallString "\"$programs\\uninstall.exe\"" "the entry names the uninstaller"
  expect_value "$uninstall_key" QuietUninstallString "\"$programs\\uninstall.exe\" /S" "the entry's quiet uninstall is silent"
  expect_value "$uninstall_key" DisplayIcon "$programs\\bin\\one_extract.exe,0" "the entry shows the program's icon"
  expect_value "$uninstall_key" InstallLocation "$programs" "the entry names the install folder"
  expect_value "$uninstall_key" NoModify 0x1 "the entry offers no change"
  expect_value "$uninstall_key" NoRepair 0x1 "the entry offers no repair"
  expect_value "$classes\\one_extract.archive" "" ".one archive" "the archives' type has its name"
  expect_value "$classes\\Directory\\shell\\one_extract.pack" Icon "$programs\\bin\\one_pack.exe,0" \
    "the folder verb shows the packer's icon, for this user"
  [ "$(machine_snapshot)" = "$machine_before" ] && pass "the machine's classes and uninstall entries are untouched by the install" ||
    fail "the install changed the machine's classes or uninstall entries"
  if [ "$round" = owned ]; then
    expect_present "$classes\\.one\\OpenWithProgids" Other.Archive "the other program stays offered for .one files"
  fi
  local unpack_command pack_command
  unpack_command=$(reg_value "$classes\\one_extract.archive\\shell\\unpack\\command" "")
  pack_command=$(reg_value "$classes\\Directory\\shell\\one_extract.pack\\command" "")
  expect_value "$classes\\one_extract.archive\\DefaultIcon" "" "$local_data\\Programs\\one_extract\\bin\\one_extract.exe,0" \
    "archives show the program's own icon"
  expect_value "$classes\\one_extract.archive\\shell" "" unpack "Unpack here is the archive's default verb"
  expect_value "$classes\\one_extract.archive\\shell\\unpack" "" "Unpack here" "the verb is named Unpack here"
  [ "$unpack_command" = "\"$local_data\\Programs\\one_extract\\bin\\one_extract.exe\" \"%1\"" ] &&
    pass "Unpack here runs one_extract.exe with the file" || fail "Unpack here runs '$unpack_command'"
  [ "$pack_command" = "\"$local_data\\Programs\\one_extract\\bin\\one_pack.exe\" \"%1\"" ] &&
    pass "Pack into .one runs one_pack.exe with the folder" || fail "Pack into .one runs '$pack_command'"
  expect_value "$classes\\Directory\\shell\\one_extract.pack" "" "Pack into .one" "folders have the verb Pack into .one"
  expect_present "$classes\\.one\\OpenWithProgids" one_extract.archive "the program is offered for .one files"
  if [ "$round" = owned ]; then
    expect_value "$classes\\.one" "" Other.Archive ".one stays the other program's"
  else
    expect_value "$classes\\.one" "" one_extract.archive ".one, owned by nobody, is pointed at the program"
  fi

  # A .one opened through the shell unpacks beside it, and a folder is packed by its verb's command line.
  mkdir -p "$work/my files/$round"  # "my files": a space, which the verbs must quote
  cp "$work/sample.one" "$work/my files/$round/stage.one"
  (cd "$work/my files/$round" && timeout 120 wine start /wait /unix "$work/my files/$round/stage.one" >>"$log" 2>&1 </dev/null)
  settle
  if [ -f "$work/my files/$round/stage/00_OrderList.txt" ]; then
    echo "note: wine start opened the .one through the shell"
  else
    echo "note: Wine's shell did not open the .one (it reads no per-user classes): the registered command line is run itself"
    run_registered "$unpack_command" "$work/my files/$round/stage.one"
  fi
  cmp -s "$work/my files/$round/stage/a.bin" "$work/sample/a.bin" && [ -f "$work/my files/$round/stage/00_OrderList.txt" ] &&
    pass "Unpack here unpacks the .one beside it" || fail "Unpack here did not unpack the .one"
  rm -f "$work/my files/$round/stage.one"
  run_registered "$pack_command" "$work/my files/$round/stage"
  cmp -s "$work/my files/$round/stage.one" "$work/sample.one" &&
    pass "Pack into .one packs the folder into the same archive" || fail "Pack into .one did not pack the folder"

  quiet wine "$install_folder/uninstall.exe" /S
  settle
  [ "$(cd "$install_folder" 2>/dev/null && find . -mindepth 1)" = "./my notes.txt" ] &&
    [ "$(cat "$install_folder/my notes.txt")" = "my own notes" ] &&
    pass "the uninstall leaves no file of ours, and the user's own file as it was" ||
    fail "the install folder holds: $(cd "$install_folder" 2>/dev/null && find . -mindepth 1 | head)"
  rm -rf "$install_folder"
  for key in "$classes\\one_extract.archive" "$classes\\Directory\\shell\\one_extract.pack" "$uninstall_key"; do
    key_exists "$key" && fail "the uninstall left $key"
  done
  local after
  after=$(snapshot "$work/after.reg")
  [ "$before" = "$after" ] && pass "the user's classes are as they were before the install" ||
    { fail "the user's classes changed:"; diff <(echo "$before") <(echo "$after") | head -20; }
  [ "$(machine_snapshot)" = "$machine_before" ] && pass "the machine's classes and uninstall entries are as they were" ||
    fail "the uninstall changed the machine's classes or uninstall entries"
  [ -f "$work/my files/$round/stage.one" ] && [ -f "$work/my files/$round/stage/a.bin" ] &&
    pass "the archives and folders the programs made stay" || fail "the uninstall touched the user's files"
}

# What the installer holds (strip stamps each copy with its time, so only this one is byte for byte).
payload="$build/_CPack_Packages/win64/NSIS/$(basename "$installer" .exe)"
# A sample archive of the packer's own making.
mkdir -p "$work/sample"
printf 'alpha' >"$work/sample/a.bin"
printf 'second member' >"$work/sample/b.txt"
printf 'a.bin\r\nb.txt\r\n' >"$work/sample/00_OrderList.txt"
(cd "$work" && quiet wine "$build/one_pack.exe" sample) && [ -f "$work/sample.one" ] || fail "the sample archive could not be packed"

run_round free
run_round owned
echo "$failures failed"
[ "$failures" -eq 0 ]
