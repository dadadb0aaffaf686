#!/bin/bash
# The Windows installer under Wine, in a fresh prefix of its own:
# - a silent install over an older version and once more, with nobody owning .one, with the user's own
#   owner, and with the machine's in either registry view; every key and value read back each time;
# - the shortcuts (Desktop, Start menu, Send to) read back from the .lnk files' own bytes, and the Send to
#   targets run with several archives or folders in one run;
# - the PATH entry: added, never twice, removed exactly, and a Path it cannot hold left byte for byte;
# - the folders it refuses (a %, someone's files, another program's) and the switches it does not know,
#   with exit status 2; an earlier install of ours known without its uninstall entry;
# - the icons: 256 pixels, and the packer's own;
# - a silent uninstall after which the user's registry, the install folder, the Desktop, Start menu and
#   Send to folders and the machine's keys are as they were, and that returns once all is removed.
#   installer_test.sh [--build] [--part rounds|folders|scripts] WINDOWS_BUILD_FOLDER
# (with --build it runs cpack -G NSIS there first; without, that has been done). A part runs alone, in
# a prefix of its own, so that the parts can run side by side: "rounds", the icons, the four rounds of
# ownership and the PATH rounds; "folders", the install folders refused; "scripts", what a script
# passes (a quoted /D=, switches unknown or in any order) and the uninstall a script follows.
set -u
source "$(dirname "$0")/../support/checks.sh"
in_fixed_layout "$0" "$@"  # every Wine start below inherits it
make_installer=false
part=""
[ "${1:-}" = --build ] && { make_installer=true; shift; }
[ "${1:-}" = --part ] && { part=$2; shift 2; }
wants() { [ -z "$part" ] || [ "$part" = "$1" ]; }
build=$(cd "$1" && pwd)
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$make_installer" = true ]; then
  (cd "$build" && cpack -G NSIS >/dev/null) || { echo "FAIL: cpack -G NSIS"; exit 1; }
fi
installer=$(ls "$build"/one-extract-*-windows-x64-setup.exe 2>/dev/null | head -n 1)
[ -n "$installer" ] || { echo "FAIL: no installer in $build"; exit 1; }
link_reader=$build/tests/link_reader.exe
[ -f "$link_reader" ] || { echo "FAIL: no $link_reader (build the windows preset's tests)"; exit 1; }
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
log=$work/wine.log
source "$(dirname "$0")/wine_registry.sh"
source "$(dirname "$0")/windows_resources.sh"
source "$(dirname "$0")/installer_checks.sh"
wine_prefix_below "$work"
version=$(basename "$installer" | sed -E 's/one-extract-(.*)-windows-x64-setup.exe/\1/')
# The installer carries a version resource like the programs.
expect_version_resource "$installer" "$version"

# ---- Icons ---------------------------------------------------------------------------------------------
if wants rounds; then
  payload="$build/_CPack_Packages/win64/NSIS/$(basename "$installer" .exe)"
  for program in "$payload/bin/one_extract.exe" "$payload/bin/one_pack.exe" "$installer"; do
    grep -qw 256 <<<"$(icon_sizes "$program")" && pass "$(basename "$program")'s icon has a 256-pixel image" ||
      fail "$(basename "$program")'s icon sizes are: $(icon_sizes "$program")"
  done
  [ "$(icon_data "$payload/bin/one_extract.exe")" != "$(icon_data "$payload/bin/one_pack.exe")" ] &&
    pass "one_pack.exe carries an icon of its own" || fail "one_pack.exe carries the extractor's icon"
  # At 16 pixels the two differ in colour, not in a few pixels: the mean difference is a large part of
  # the range (RMSE, 0 to 1).
  difference=$(compare -metric RMSE "$source_folder/packaging/one.ico[3]" "$source_folder/packaging/one_pack.ico[3]" null: 2>&1 |
    sed -E 's/.*\((.*)\)/\1/')
  awk -v d="$difference" 'BEGIN { exit !(d > 0.2) }' && pass "the two icons are told apart at 16 pixels ($difference)" ||
    fail "the two icons are alike at 16 pixels (RMSE $difference)"
fi

# ---- The prefix ----------------------------------------------------------------------------------------
start_wine_prefix
classes='HKCU\Software\Classes'
# As on Windows, where the user's classes and installed programs' entries always exist.
quiet wine_tool reg add "$classes" /f
quiet wine_tool reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\one_extract'
user_folder="$WINEPREFIX/drive_c/users/$(id -un)"  # Wine names it after the user
local_data=$(windows_path "$user_folder/AppData/Local")
install_folder="$user_folder/AppData/Local/Programs/one_extract"
programs="$local_data\\Programs\\one_extract"
desktop="$user_folder/Desktop"
send_to="$user_folder/AppData/Roaming/Microsoft/Windows/SendTo"
start_menu="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
# As on Windows: a Desktop of the user's own, and the Send to and Start menu folders, each with an entry.
rm -f "$desktop" && mkdir -p "$desktop" "$send_to" "$start_menu"
printf 'mine' >"$desktop/notes.txt"
printf 'mine' >"$send_to/Mail recipient.lnk"
printf 'mine' >"$start_menu/Other program.lnk"

# What the user's registry holds before anything of ours, to compare with what the uninstall leaves:
# the classes, the environment and the installed programs' entries.
user_keys=("$classes" 'HKCU\Environment' 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall')
# The machine's keys that a per-user install must never touch, in both registry views ("absent" for a
# key a view does not have). The rest of HKLM changes under Wine for reasons of its own.
machine_keys=('HKLM\Software\Classes' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall')

# A sample archive of the packer's own making, and a second one.
make_sample() {  # name
  mkdir -p "$work/$1"
  printf 'alpha %s' "$1" >"$work/$1/a.bin"
  printf 'second member' >"$work/$1/b.txt"
  printf 'a.bin\r\nb.txt\r\n' >"$work/$1/00_OrderList.txt"
  (cd "$work" && quiet wine "$build/one_pack.exe" "$1") && [ -f "$work/$1.one" ] || fail "the sample $1.one could not be packed"
}
make_sample sample
make_sample second
# The sample compressed, as the Wii's games ship their archives.
(cd "$work" && quiet wine "$build/one_pack.exe" --onz sample) && [ -f "$work/sample.onz" ] ||
  fail "the sample sample.onz could not be packed"

# An older version first, built from the same files, so that the real one installs over it.
older="$work/older"
if wants rounds; then
  (cd "$build" && cpack -G NSIS -B "$older" -D CPACK_PACKAGE_VERSION=0.9.0 -D CPACK_PACKAGE_VERSION_MAJOR=0 \
    -D CPACK_PACKAGE_VERSION_MINOR=9 -D CPACK_PACKAGE_VERSION_PATCH=0 >>"$log" 2>&1) ||
    fail "the older installer could not be built"
fi
older_installer=$(ls "$older"/*-setup.exe 2>/dev/null | head -n 1)

# Installs silently with the given switches; the exit status is the installer's.
install() {
  quiet wine "$installer" /S "$@"
  local status=$?
  settle
  [ "$status" -eq 0 ] || { echo "note: the install $* ended with status $status; Wine's last lines:"; tail -n 8 "$log"; }
  return $status
}
uninstall() { uninstall_at "$install_folder"; }

# ---- The verbs and Send to, run ------------------------------------------------------------------------
use_programs() {  # round
  local here="$work/my files/$1"  # "my files": a space, which the verbs must quote
  mkdir -p "$here"
  cp "$work/sample.one" "$here/stage.one"
  run_registered "$(loaded_value "$classes\\SystemFileAssociations\\.one\\shell\\one_extract.unpack\\command" "")" "$here/stage.one"
  cmp -s "$here/stage/a.bin" "$work/sample/a.bin" && [ -f "$here/stage/00_OrderList.txt" ] &&
    pass "Unpack here unpacks the .one beside it" || fail "Unpack here did not unpack the .one"
  rm -rf "$here/stage" "$here/stage.one"
  cp "$work/sample.onz" "$here/stage.onz"
  run_registered "$(loaded_value "$classes\\SystemFileAssociations\\.onz\\shell\\one_extract.unpack\\command" "")" \
    "$here/stage.onz"
  cmp -s "$here/stage/a.bin" "$work/sample/a.bin" && [ -f "$here/stage/00_OrderList.txt" ] &&
    pass "Unpack here unpacks the .onz beside it" || fail "Unpack here did not unpack the .onz"
  rm -f "$here/stage.onz"
  run_registered "$(loaded_value "$classes\\Directory\\shell\\one_extract.pack\\command" "")" "$here/stage"
  cmp -s "$here/stage.one" "$work/sample.one" && pass "Pack into .one packs the folder into the same archive" ||
    fail "Pack into .one did not pack the folder"
  printf 'new file' >"$here/stage/c.txt"
  run_registered "$(loaded_value "$classes\\Directory\\shell\\one_extract.pack_new\\command" "")" "$here/stage"
  grep -q '^c.txt' "$here/stage/00_OrderList.txt" && pass "Pack into .one, adding new files lists and packs the new file" ||
    { fail "Pack into .one, adding new files did not add the new file; the list and the run's last lines:";
      cat "$here/stage/00_OrderList.txt"; tail -n 12 "$log"; }

  # Send to: several archives, then several folders, each in one run.
  cp "$work/sample.one" "$here/one.one"
  cp "$work/second.one" "$here/two.one"
  run_link "$send_to/Unpack here (one_extract).lnk" "$here/one.one" "$here/two.one"
  cmp -s "$here/one/a.bin" "$work/sample/a.bin" && cmp -s "$here/two/a.bin" "$work/second/a.bin" &&
    pass "Send to, Unpack here unpacks two archives in one run" || fail "Send to, Unpack here did not unpack both archives"
  printf 'new one' >"$here/one/new.txt"
  printf 'new two' >"$here/two/new.txt"
  rm -f "$here/one.one" "$here/two.one"
  run_link "$send_to/Pack into .one, adding new files (one_pack).lnk" "$here/one" "$here/two"
  grep -q '^new.txt' "$here/one/00_OrderList.txt" && grep -q '^new.txt' "$here/two/00_OrderList.txt" &&
    [ -f "$here/one.one" ] && [ -f "$here/two.one" ] &&
    pass "Send to, Pack into .one, adding new files packs two folders with their new files in one run" ||
    fail "Send to, Pack into .one, adding new files did not pack both folders"
  rm -f "$here/one.one" "$here/two.one"
  run_link "$send_to/Pack into .one (one_pack).lnk" "$here/one" "$here/two"
  [ -f "$here/one.one" ] && [ -f "$here/two.one" ] && pass "Send to, Pack into .one packs two folders in one run" ||
    fail "Send to, Pack into .one did not pack both folders"
}

run_round() {  # owner: none, user, machine64 or machine32
  local owner=$1
  echo "== .one owned by: $owner"
  case $owner in
    user)
      quiet wine_tool reg add "$classes\\.one" /ve /d Other.Archive /f
      quiet wine_tool reg add "$classes\\.one\\OpenWithProgids" /v Other.Archive /d "" /f
      quiet wine_tool reg add "$classes\\Other.Archive\\shell\\open\\command" /ve /d 'notepad.exe "%1"' /f
      ;;
    machine64 | machine32)
      quiet wine_tool reg add 'HKLM\Software\Classes\.one' /ve /d OneNote.Section.1 /f "/reg:${owner#machine}"
      ;;
  esac
  local before
  before=$(snapshot)
  if [ "$owner" = none ] && [ -n "$older_installer" ]; then
    quiet wine "$older_installer" /S && settle
    load_registry "$classes" "$uninstall_key"
    expect_value "$uninstall_key" DisplayVersion 0.9.0 "the older version installs"
    wine_tool reg add "$classes\\one_extract.archive\\shell\\unpack\\command" /ve /d old /f >>"$log" 2>&1 </dev/null
  fi
  local switches=() with_desktop=yes
  [ "$owner" = user ] && { switches=(/DESKTOP=0); with_desktop=no; }
  install "${switches[@]}" || fail "the silent install failed"
  install || fail "the second install of the same version failed"
  [ -f "$install_folder/bin/one_extract.exe" ] && [ -f "$install_folder/bin/one_pack.exe" ] &&
    [ -f "$install_folder/README-Windows.txt" ] && [ -f "$install_folder/LICENSE" ] &&
    [ -f "$install_folder/uninstall.exe" ] && pass "the files are in %LOCALAPPDATA%\\Programs\\one_extract" ||
    fail "files missing below $install_folder"
  cmp -s "$install_folder/bin/one_extract.exe" "$payload/bin/one_extract.exe" &&
    cmp -s "$install_folder/bin/one_pack.exe" "$payload/bin/one_pack.exe" &&
    ! x86_64-w64-mingw32-objdump -h "$install_folder/bin/one_extract.exe" | grep -q debug &&
    pass "the installed programs are the installer's stripped ones" || fail "the installed programs are not the installer's own"
  grep -qw 256 <<<"$(icon_sizes "$install_folder/uninstall.exe")" && pass "the uninstaller carries the project's icon" ||
    fail "the uninstaller's icon sizes are: $(icon_sizes "$install_folder/uninstall.exe")"
  check_keys "$owner"
  check_links "$with_desktop"
  [ "$(reg_value 'HKCU\Environment' Path)" = "" ] && pass "PATH is left alone unless asked for" ||
    fail "PATH was changed without /PATH=1"
  [ "$owner" = none ] && use_programs "$owner"
  # A file of the user's own put beside ours after the install, which the uninstall must not touch.
  printf 'my own notes' >"$install_folder/my notes.txt"
  uninstall_at "$install_folder" "./my notes.txt"
  [ "$(cd "$install_folder" 2>/dev/null && find . -mindepth 1)" = "./my notes.txt" ] &&
    [ "$(cat "$install_folder/my notes.txt")" = "my own notes" ] &&
    pass "the uninstall leaves no file of ours, and the user's own file as it was" ||
    fail "the install folder holds: $(cd "$install_folder" 2>/dev/null && find . -mindepth 1 | head)"
  rm -rf "$install_folder"
  expect_as_before "$before" "the registry, the install folder, Desktop, Start menu and Send to are as they were"
  case $owner in
    user) quiet wine_tool reg delete "$classes\\.one" /f; quiet wine_tool reg delete "$classes\\Other.Archive" /f ;;
    machine*) quiet wine_tool reg delete 'HKLM\Software\Classes\.one' /f "/reg:${owner#machine}" ;;
  esac
}

if wants rounds; then
  run_round none
  run_round user
  run_round machine64
  run_round machine32
fi

# ---- PATH ----------------------------------------------------------------------------------------------
if wants rounds; then
  bin="$programs\\bin"
  path_case() {  # what type value wanted-after-install [switch of the second install]
    local what=$1 type=$2 value=$3 wanted=$4
    echo "== PATH: $what"
    set_path "$type" "$value"
    local before
    before=$(export_key 'HKCU\Environment')
    install /PATH=1 || fail "the install with /PATH=1 failed"
    local got
    got=$(reg_value 'HKCU\Environment' Path)
    [ "$got" = "$wanted" ] && pass "$what: the install leaves Path as '${wanted:0:60}...'" || fail "$what: Path is '$got', not '$wanted'"
    local wanted_type=$type
    [ "$type" = missing ] && wanted_type=REG_EXPAND_SZ
    [ "$(reg_type 'HKCU\Environment' Path)" = "$wanted_type" ] && pass "$what: Path is $wanted_type" ||
      fail "$what: Path is $(reg_type 'HKCU\Environment' Path), not $wanted_type"
    install || fail "the second install failed"
    [ "$(reg_value 'HKCU\Environment' Path)" = "$wanted" ] && pass "$what: a second install keeps Path as it was" ||
      fail "$what: after a second install Path is '$(reg_value 'HKCU\Environment' Path)'"
    uninstall
    rm -rf "$install_folder"
    [ "$(export_key 'HKCU\Environment')" = "$before" ] && pass "$what: after the uninstall Path is as it was, byte for byte" ||
      { fail "$what: the uninstall did not give Path back:"; diff <(echo "$before") <(export_key 'HKCU\Environment') | head -5; }
  }
  long_path="C:\\Tools$(printf ';C:\\Long folder %04d' $(seq 1 110))"
  long_path=${long_path:0:2000}
  path_case "no Path before" missing "" "$bin"
  # A Path that ends in ; takes the entry with no empty entry before it, and gets that ; back at the uninstall.
  path_case "a Path of the user's" REG_EXPAND_SZ 'C:\Tools;%USERPROFILE%\bin;' "C:\\Tools;%USERPROFILE%\\bin;$bin"
  path_case "a plain-text Path" REG_SZ 'C:\Tools' "C:\\Tools;$bin"
  path_case "the entry already there, in other letters" REG_SZ "C:\\Tools;${bin^^}\\" "C:\\Tools;${bin^^}\\"
  path_case "a Path of 2,000 characters" REG_EXPAND_SZ "$long_path" "$long_path"
  # The longest this NSIS reads is 1,023 characters, which it would hold without its closing 0.
  path_case "a Path of 1,023 characters" REG_SZ "${long_path:0:1023}" "${long_path:0:1023}"
  # A Path that fits alone but not with the entry (1,023 characters in all) is left whole, not cut.
  path_case "a Path that fits alone but not with the entry" REG_SZ "${long_path:0:$((1023 - ${#bin}))}" \
    "${long_path:0:$((1023 - ${#bin}))}"
  # The entry first, and the user's own after it: the uninstall takes out the entry and its ";", no more.
  set_path missing
  install /PATH=1
  quiet wine_tool reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$bin;C:\Mine" /f
  uninstall
  rm -rf "$install_folder"
  [ "$(reg_value 'HKCU\Environment' Path)" = 'C:\Mine' ] && pass "with the entry first, the uninstall leaves C:\Mine alone" ||
    fail "with the entry first, after the uninstall Path is '$(reg_value 'HKCU\Environment' Path)'"
  # An upgrade that turns the entry off takes it out.
  set_path missing
  install /PATH=1 && install /PATH=0
  [ -z "$(reg_value 'HKCU\Environment' Path)" ] && pass "an install with /PATH=0 takes out the entry an earlier one added" ||
    fail "with /PATH=0 Path is '$(reg_value 'HKCU\Environment' Path)'"
  uninstall
  rm -rf "$install_folder"
fi

# ---- Install folders refused ---------------------------------------------------------------------------
refused_case() {  # what folder (a Unix path) [switches before /D=]
  local what=$1 folder=$2 before after status
  shift 2
  before=$(snapshot; echo "== $folder"; cd "$folder" 2>/dev/null && find . -exec sh -c 'printf "%s " "$1"; [ -f "$1" ] && cksum <"$1" || echo' _ {} \;)
  quiet wine "$installer" /S "$@" "/D=$(windows_path "$folder")"
  status=$?
  settle
  [ "$status" -eq 2 ] && pass "$what: the silent install ends with status 2" || fail "$what: the install ended with status $status"
  after=$(snapshot; echo "== $folder"; cd "$folder" 2>/dev/null && find . -exec sh -c 'printf "%s " "$1"; [ -f "$1" ] && cksum <"$1" || echo' _ {} \;)
  [ "$after" = "$before" ] && pass "$what: nothing is installed or changed" ||
    fail "$what: the refused install changed: $(differences "$before" "$after")"
}
if wants folders; then
  refused_case "a folder whose path holds %1" "$work/games%1/one_extract"
  mkdir -p "$work/my_tools" && printf 'my own licence' >"$work/my_tools/LICENSE"
  refused_case "a folder of the user's own files" "$work/my_tools"
  # Another program's folder: every NSIS program's uninstaller is Uninstall.exe, and a bin\one_extract.exe
  # that is not ours does not make it ours.
  mkdir -p "$work/OtherApp/bin" && printf 'theirs' >"$work/OtherApp/Uninstall.exe" && printf 'theirs' >"$work/OtherApp/LICENSE"
  refused_case "another program's folder with its Uninstall.exe" "$work/OtherApp"
  printf 'not our program' >"$work/OtherApp/bin/one_extract.exe"
  refused_case "another program's folder with a one_extract.exe of its own" "$work/OtherApp"
  mkdir -p "$work/OtherUninstaller" && printf 'theirs' >"$work/OtherUninstaller/Uninstall.exe"
  refused_case "a folder of another program's Uninstall.exe alone" "$work/OtherUninstaller"
  # Our uninstall.exe alone is ours (see the other volume below), but not with the user's files beside it.
  mkdir -p "$work/my_notes" && cp "$build/uninstall.exe" "$work/my_notes/" && printf 'mine' >"$work/my_notes/notes.txt"
  refused_case "our uninstall.exe beside the user's own file" "$work/my_notes"
  # An earlier install at a path with %: its entry names it; the install says why and leaves it be.
  mkdir -p "$work/old%1"
  printf 'an older uninstaller' >"$work/old%1/uninstall.exe"
  quiet wine_tool reg add "$uninstall_key" /v InstallLocation /d "$(windows_path "$work/old%1")" /f
  before=$(cd "$work/old%1" && find . -exec cksum {} \; 2>/dev/null)
  quiet wine "$installer" /S
  status=$?
  settle
  [ "$status" -eq 2 ] && [ "$(cd "$work/old%1" && find . -exec cksum {} \; 2>/dev/null)" = "$before" ] &&
    [ ! -e "$install_folder" ] && pass "an earlier install at a path with % is refused and left as it is" ||
    fail "an earlier install at a path with %: status $status"
  quiet wine_tool reg delete "$uninstall_key" /f
fi

# ---- What scripts pass and do: a quoted /D=, switches unknown or in any order, uninstall && setup -----
if wants scripts; then
  # Quoted whole and first, or its value quoted and last: the folder is taken, and the switches around it.
  quoted_folder='C:\Games\Mod tools\one_extract'
  for form in '"/D=%s" /S /PATH=1' '/S /PATH=1 /D="%s"'; do
    set_path missing
    printf "@echo off\r\n\"%s\" $form\r\n" "$(windows_path "$installer")" "$quoted_folder" >"$work/install.bat"
    (cd "$work" && timeout 300 wine "$wine_tools_folder\\cmd.exe" /c "$(windows_path "$work/install.bat")" >>"$log" 2>&1 </dev/null)
    settle
    [ -f "$WINEPREFIX/drive_c/Games/Mod tools/one_extract/bin/one_extract.exe" ] &&
      [ "$(reg_value 'HKCU\Environment' Path)" = "$quoted_folder\bin" ] && pass "$form: the folder and the switches taken" ||
      fail "$form: not installed into $quoted_folder with its PATH entry (Path '$(reg_value 'HKCU\Environment' Path)')"
    uninstall_at "$WINEPREFIX/drive_c/Games/Mod tools/one_extract"
  done
  for switches in "/PTH=1" "/PATH=2" "/DESKTOP=0 /Q" "/PATH=1 /S /desktop:0"; do
    refused_case "the unknown switch in /S $switches" "$work/unknown_switch/one_extract" $switches
  done
  # An empty folder is fine, with the switches in any order.
  mkdir -p "$work/empty_folder"
  quiet wine "$installer" /DESKTOP=0 /NCRC /S /PATH=0 "/D=$(windows_path "$work/empty_folder")"
  status=$?
  settle
  [ "$status" -eq 0 ] && [ -f "$work/empty_folder/bin/one_extract.exe" ] &&
    pass "an empty folder is installed into, /S standing among the other switches" ||
    fail "an empty folder, with /S among the switches: status $status"
  # An earlier install of ours whose uninstall entry is gone is still known as ours, by its programs.
  quiet wine_tool reg delete "$uninstall_key" /f
  install "/D=$(windows_path "$work/empty_folder")" && pass "an earlier install without its entry is installed over" ||
    fail "an earlier install without its entry was refused"
  # A script that uninstalls and at once installs again: the uninstall is over when uninstall.exe returns,
  # so nothing of it reaches the new install.
  printf '@echo off\r\n"%s" /S && "%s" /S "/D=%s"\r\n' "$(windows_path "$work/empty_folder/uninstall.exe")" \
    "$(windows_path "$installer")" "$(windows_path "$work/empty_folder")" >"$work/again.bat"
  (cd "$work" && timeout 300 wine "$wine_tools_folder\\cmd.exe" /c "$(windows_path "$work/again.bat")" >>"$log" 2>&1 </dev/null)
  settle
  [ -f "$work/empty_folder/bin/one_extract.exe" ] && [ -f "$work/empty_folder/uninstall.dat" ] &&
    quiet wine_tool reg query "$uninstall_key" && pass "uninstall.exe /S && setup.exe /S leaves the new install whole" ||
    fail "uninstall.exe /S && setup.exe /S left: $(cd "$work/empty_folder" && find . | paste -sd ' ')"
  uninstall_at "$work/empty_folder"

  # On another volume than %TEMP%, uninstall.exe cannot move itself away: it stays alone in the folder until
  # the next restart, and the folder is still taken for ours.
  other_volume=$(mktemp -d /dev/shm/one-volume.XXXXXX 2>/dev/null)
  if [ -z "$other_volume" ] || [ "$(stat -f -c %i "$other_volume")" = "$(stat -f -c %i "$WINEPREFIX")" ]; then
    echo "skipped: no /dev/shm on another volume than the Wine prefix's here, to install on"
  else
    ln -s "$other_volume" "$WINEPREFIX/dosdevices/o:"
    install '/D=O:\one_extract' || fail "the install on another volume failed"
    uninstall_at "$other_volume/one_extract" ./uninstall.exe
    install '/D=O:\one_extract' && pass "the folder our uninstall.exe stays in is installed into again" ||
      fail "the folder our uninstall.exe stays in was refused"
    uninstall_at "$other_volume/one_extract" ./uninstall.exe
    rm -f "$WINEPREFIX/dosdevices/o:"
  fi
  [ -n "$other_volume" ] && rm -rf "$other_volume"
fi

finish
