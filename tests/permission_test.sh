#!/bin/bash
# A listed file, and a list, that the user may not read: the packer says "no permission", and --add-new
# never puts a new list in the place of one it could not read. A member in a folder the user may not
# write to: the extractor names it with the same reason. Run as an unprivileged user, through setpriv,
# as root reads and writes everything.
#   permission_test.sh ONE_PACK ONE_EXTRACT
set -u
pack=$(realpath "$1")
extract=$(realpath "$2")
[ "$(id -u)" -eq 0 ] || { echo "skipped: another user can be taken only as root"; exit 77; }
command -v setpriv >/dev/null || { echo "skipped: no setpriv to run as an unprivileged user"; exit 77; }
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/checks.sh"
cd "$work" || exit 1
mkdir f g
printf 'a.bin\r\nsecret.bin\r\n' >f/00_OrderList.txt
printf 'alpha' >f/a.bin
printf 'secret' >f/secret.bin
printf 'a.bin\r\n' >g/00_OrderList.txt
printf 'alpha' >g/a.bin
mkdir -p h/locked
printf 'locked/x.bin\r\n' >h/00_OrderList.txt
printf 'x' >h/locked/x.bin
chown -R 65534:65534 "$work"
chmod 000 f/secret.bin g/00_OrderList.txt h/locked

output=$(as_user "$pack" f g h)
status=$?
check "a file, a list, and a file in a folder the user may not read are named with the reason" "$output" ".one packer

 -> f
    Error: Could not read secret.bin (no permission)

 -> g
    Error: Could not read 00_OrderList.txt (no permission)

 -> h
    Error: Could not read locked/x.bin (no permission)

Press enter key to exit..."
check "the exit status says a folder was not packed" "$status" 1
output=$(as_user "$pack" --add-new g)
check "--add-new does not make a new list in the place of one it could not read" "$output" ".one packer

 -> g
    Error: Could not read 00_OrderList.txt (no permission)

Press enter key to exit..."
check "the unreadable list is as it was" "$(stat -c '%a %s' g/00_OrderList.txt)" "0 7"
check "nothing was packed" "$(ls -d ./*.one 2>/dev/null)" ""

# The archive the packer makes of a folder with a subfolder, unpacked where that subfolder is read-only.
mkdir -p u/locked
printf 'locked/x.bin\r\nfree.bin\r\n' >u/00_OrderList.txt
printf 'x' >u/locked/x.bin
printf 'free' >u/free.bin
"$pack" u </dev/null >/dev/null || echo "FAIL: the archive to unpack could not be packed"
rm -rf u/locked/x.bin u/free.bin u/00_OrderList.txt
chown -R 65534:65534 u u.one
chmod 555 u/locked
output=$(as_user "$extract" u.one)
check "a member in a folder the user may not write to is named with the reason" "$output" ".one extractor - by Quorvin

 -> u.one
    Error: 1 of 2 members were not written
    Not written: locked/x.bin (no permission)

Press enter key to exit..."
check "the other member and the list are written" "$(cat u/free.bin; ls u/locked)" "free"

# A member that replaces another user's file gives the new file nothing of that file's mode, which says
# nothing of who may read the user's bytes: it gets what a new file gets under the user's umask.
for version in old new; do
  mkdir "$version"
  printf 'a.bin\r\n' >"$version/00_OrderList.txt"
  printf '%s' "$version" >"$version/a.bin"
  "$pack" "$version" </dev/null >/dev/null || echo "FAIL: the archive to unpack could not be packed"
done
# The user unpacked the old archive; then another user's file took the member's place, with the bytes
# the user's unpack wrote there, so that the next unpack replaces it.
mv old.one k.one && chown 65534:65534 k.one
(as_user "$extract" k.one >/dev/null)
chown 0:0 k/a.bin && chmod 666 k/a.bin
mv new.one k.one && chown 65534:65534 k.one
(umask 077 && as_user "$extract" k.one >/dev/null)
check "a replaced file of another user's gives the new one the mode a new file gets" \
  "$(stat -c '%a %U' k/a.bin; cat k/a.bin)" "600 nobody
new"
# A .bak the user may not read cannot be judged, so it stands as it is: it is never set aside as if it
# were no whole archive, and the new archive takes the place of the earlier one.
mkdir b
printf 'a.bin\r\n' >b/00_OrderList.txt
printf 'first' >b/a.bin
"$pack" b </dev/null >/dev/null && printf 'second' >b/a.bin && "$pack" b </dev/null >/dev/null ||
  echo "FAIL: the archive and its .bak could not be packed"
printf 'third' >b/a.bin
bak=$(cksum <b.one.bak)
chown -R 65534:65534 b b.one b.one.bak
chmod 000 b.one.bak
output=$(as_user "$pack" b)
check "an unreadable .bak is left as the first archive" "$output" ".one packer

 -> b
    Wrote b.one: 1 member
    Replaced the earlier archive; b.one.bak still holds the first one

Press enter key to exit..."
check "the unreadable .bak is as it was, and nothing set aside" \
  "$(stat -c '%a' b.one.bak; cksum <b.one.bak; [ -e b.one.bak.old ] && echo "b.one.bak.old stands")" "0
$bak"
# An archive in a folder the user may not write to: its output folder cannot be made, and the reason is
# the one the system gave for that, not that the folder does not exist.
mkdir shared && cp k.one shared/s.one && chown 0:0 shared && chmod 755 shared
check "an output folder the user may not make is refused with its reason" "$(as_user "$extract" shared/s.one)" \
  ".one extractor - by Quorvin

 -> shared/s.one
    Error: Could not create the output folder (no permission)

Press enter key to exit..."
finish
