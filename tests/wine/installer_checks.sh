# What an install must leave, for installer_test.sh, which sources it: every key and value under each
# ownership of .one, and the shortcuts read back from the links. They read the test's own names of the
# install (programs, install_folder, classes, uninstall_key, version, send_to, start_menu, desktop, work).
#   check_keys OWNER         OWNER: none, user, machine64 or machine32
#   check_links DESKTOP      DESKTOP: yes or no

# ---- Every key and value, under each ownership of .one -------------------------------------------------
check_keys() {  # owner: none, user, machine64 or machine32
  local owner=$1
  load_registry "$classes" "$uninstall_key"
  expect_value "$uninstall_key" DisplayVersion "$version" "the installed programs' entry has the version"
  expect_value "$uninstall_key" DisplayName "one_extract $version" "the entry's name is the new version's, not the older one's"
  expect_value "$uninstall_key" Publisher "the one_extract authors" "the entry names the publisher"
  expect_value "$uninstall_key" UninstallString "\"$programs\\uninstall.exe\"" "the entry names the uninstaller"
  expect_value "$uninstall_key" QuietUninstallString "\"$programs\\uninstall.exe\" /S" "the entry's quiet uninstall is silent"
  expect_value "$uninstall_key" DisplayIcon "$programs\\bin\\one_extract.exe,0" "the entry shows the program's icon"
  expect_value "$uninstall_key" InstallLocation "$programs" "the entry names the install folder"
  expect_value "$uninstall_key" NoModify 0x1 "the entry offers no change"
  expect_value "$uninstall_key" NoRepair 0x1 "the entry offers no repair"
  local size kibibytes
  size=$(loaded_value "$uninstall_key" EstimatedSize)
  kibibytes=$(du -sk --apparent-size "$install_folder" | cut -f1)
  [ -n "$size" ] && awk -v s="$((size))" -v k="$kibibytes" 'BEGIN { exit !(s > 0 && s >= k * 0.8 && s <= k * 1.2 + 8) }' &&
    pass "the entry's EstimatedSize is the install folder's ($size KiB)" ||
    fail "the entry's EstimatedSize is '$size', the folder holds $kibibytes KiB"
  local unpack="\"$programs\\bin\\one_extract.exe\" \"%1\""
  local pack="\"$programs\\bin\\one_pack.exe\" \"%1\"" pack_new="\"$programs\\bin\\one_pack.exe\" --add-new \"%1\""
  expect_value "$classes\\one_extract.archive" "" ".one archive" "the archives' type has its name"
  expect_value "$classes\\one_extract.archive\\DefaultIcon" "" "$programs\\bin\\one_extract.exe,0" "archives show the program's own icon"
  expect_value "$classes\\one_extract.archive\\shell" "" one_extract.unpack "Unpack here is the type's default verb"
  expect_value "$classes\\one_extract.archive\\shell\\one_extract.unpack" "" "Unpack here" "the type's verb is named Unpack here"
  expect_value "$classes\\one_extract.archive\\shell\\one_extract.unpack\\command" "" "$unpack" "the type's verb runs one_extract.exe"
  grep -qiF '[HKEY_CURRENT_USER\Software\Classes\one_extract.archive\shell\unpack]' "$work/loaded.reg" &&
    fail "the older version's verb name stays beside the new one"
  local every_one="$classes\\SystemFileAssociations\\.one\\shell\\one_extract.unpack"
  expect_value "$every_one" "" "Unpack here" "every .one, whoever owns it, has Unpack here"
  expect_value "$every_one" Icon "$programs\\bin\\one_extract.exe,0" "every .one's Unpack here shows the program's icon"
  expect_value "$every_one\\command" "" "$unpack" "every .one's Unpack here runs one_extract.exe with the file"
  local every_onz="$classes\\SystemFileAssociations\\.onz\\shell\\one_extract.unpack"
  expect_value "$every_onz" "" "Unpack here" "every .onz, whoever owns it, has Unpack here"
  expect_value "$every_onz" Icon "$programs\\bin\\one_extract.exe,0" "every .onz's Unpack here shows the program's icon"
  expect_value "$every_onz\\command" "" "$unpack" "every .onz's Unpack here runs one_extract.exe with the file"
  expect_value "$classes\\Directory\\shell\\one_extract.pack" "" "Pack into .one/.onz" "folders have the verb Pack into .one/.onz"
  expect_value "$classes\\Directory\\shell\\one_extract.pack" Icon "$programs\\bin\\one_pack.exe,0" "Pack into .one shows the packer's icon"
  expect_value "$classes\\Directory\\shell\\one_extract.pack\\command" "" "$pack" "Pack into .one runs one_pack.exe with the folder"
  expect_value "$classes\\Directory\\shell\\one_extract.pack_new" "" "Pack into .one/.onz, adding new files" \
    "folders have the verb Pack into .one/.onz, adding new files"
  expect_value "$classes\\Directory\\shell\\one_extract.pack_new" Icon "$programs\\bin\\one_pack.exe,0" \
    "Pack into .one, adding new files shows the packer's icon"
  expect_value "$classes\\Directory\\shell\\one_extract.pack_new\\command" "" "$pack_new" \
    "Pack into .one, adding new files runs one_pack.exe --add-new with the folder"
  expect_present "$classes\\.one\\OpenWithProgids" one_extract.archive "the program is offered for .one files"
  case $owner in
    none) expect_value "$classes\\.one" "" one_extract.archive ".one, owned by nobody, is pointed at the program" ;;
    user)
      expect_value "$classes\\.one" "" Other.Archive ".one stays the user's other program's"
      expect_present "$classes\\.one\\OpenWithProgids" Other.Archive "the other program stays offered for .one files"
      ;;
    *) expect_unset "$classes\\.one" ".one stays the machine's program's ($owner), for this user too" ;;
  esac
}

# ---- The shortcuts, read back from the links ------------------------------------------------------------
check_links() {  # desktop: yes or no
  expect_link "$send_to/Unpack here (one_extract).lnk" "$programs\\bin\\one_extract.exe" "" "Unpacks each .one archive" \
    "Send to has Unpack here (one_extract)"
  expect_link "$send_to/Pack into .one (one_pack).lnk" "$programs\\bin\\one_pack.exe" "" "Packs each folder" \
    "Send to has Pack into .one (one_pack)"
  expect_link "$send_to/Pack into .one, adding new files (one_pack).lnk" "$programs\\bin\\one_pack.exe" --add-new \
    "Adds each folder's new files" "Send to has Pack into .one, adding new files (one_pack)"
  expect_link "$start_menu/one_extract/one_extract.lnk" "$programs\\bin\\one_extract.exe" "" "desktop" \
    "the Start menu has one_extract, whose description leads to the desktop shortcut"
  expect_link "$start_menu/one_extract/one_pack.lnk" "$programs\\bin\\one_pack.exe" "" "Send to" \
    "the Start menu has one_pack, whose description leads to Send to"
  expect_link "$start_menu/one_extract/README-Windows.lnk" "$programs\\README-Windows.txt" "" "How to use" \
    "the Start menu has README-Windows"
  if [ "$1" = yes ]; then
    expect_link "$desktop/one_extract.lnk" "$programs\\bin\\one_extract.exe" "" "Drop .one archives here" \
      "the desktop shortcut runs one_extract, to drop archives onto"
  else
    [ ! -e "$desktop/one_extract.lnk" ] && pass "with /DESKTOP=0 there is no desktop shortcut" ||
      fail "with /DESKTOP=0 the desktop shortcut was made"
  fi
}
