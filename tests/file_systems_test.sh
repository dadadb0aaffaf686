#!/bin/bash
# Both programs on the file systems and folders where modders keep game files: exFAT and FAT through
# FUSE (no hard links, no owners), overlayfs with its layers on two file systems, a folder that others
# share (sticky and world-writable, as /tmp), and a folder tree deeper than any stack. Run as root, as CI
# runs; what this machine cannot mount is skipped with the reason, and under CI=true fails instead.
#   file_systems_test.sh ONE_PACK ONE_EXTRACT [ATTRIBUTES_KEPT]   (no: a build without Linux's xattr calls)
set -u
# One at a time on the machine, whichever build runs it: the loop devices and FUSE mounts are the system's.
exec 9>"${TMPDIR:-/tmp}/one-file-systems-test.lock"
flock 9
pack=$(realpath "$1")
extract=$(realpath "$2")
attributes_kept=${3:-yes}
work=$(mktemp -d)
chmod 755 "$work"
skips=0
mounts=()
cleanup() {
  for ((index = ${#mounts[@]} - 1; index >= 0; index--)); do
    fusermount -u "${mounts[index]}" 2>/dev/null || umount "${mounts[index]}" 2>/dev/null
  done
  [ -n "${loop:-}" ] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/support/checks.sh"
skip() {
  if [ "${CI:-}" = true ]; then echo "FAIL (CI): $*"; failures=$((failures + 1)); else echo "skipped: $*"; skips=$((skips + 1)); fi
}
packed() { "$pack" "$@" </dev/null | sed -e '1,2d' -e '/^Press enter/d' -e '/^$/d'; }
extracted() { "$extract" "$@" </dev/null | sed -e '1,2d' -e '/^Press enter/d' -e '/^$/d'; }

# The packer's whole road on one mounted volume: a first pack, a second that keeps a .bak, a third, a
# rerun extraction over every member, a pack of the folder unchanged (the archive left as it is) with the
# notice of a new file, and --add-new. Each pack that is to write follows an edit.
volume_road() {  # NAME MOUNTPOINT
  local name=$1 place=$2
  mkdir -p "$place/mod/tex"
  printf 'alpha' >"$place/mod/a.bin"
  printf 'texture' >"$place/mod/tex/t.dds"
  printf 'a.bin\r\ntex/t.dds\r\n' >"$place/mod/00_OrderList.txt"
  check "$name: a first pack" "$(packed "$place/mod")" " -> $place/mod
    Wrote mod.one: 2 members"
  cp "$place/mod.one" "$work/first.one"
  printf 'alpha 2' >"$place/mod/a.bin"
  check "$name: a second pack keeps the first as .bak, by a copy where no hard link can be made" \
    "$(packed "$place/mod")" " -> $place/mod
    Wrote mod.one: 2 members
    Kept the earlier archive as mod.one.bak"
  check "$name: the .bak is the first archive" "$(cmp "$work/first.one" "$place/mod.one.bak" && echo same)" "same"
  printf 'alpha 3' >"$place/mod/a.bin"
  check "$name: a third pack" "$(packed "$place/mod")" " -> $place/mod
    Wrote mod.one: 2 members
    Replaced the earlier archive; mod.one.bak still holds the first one"
  check "$name: unpacking again over every member" "$(extracted "$place/mod.one")" " -> $place/mod.one"
  check "$name: the members as they were" "$(cat "$place/mod/a.bin" "$place/mod/tex/t.dds")" "alpha 3texture"
  printf 'new' >"$place/mod/tex/new.dds"
  check "$name: unchanged, the archive is left, and the notice names the new file, and only it" \
    "$(packed "$place/mod")" " -> $place/mod
    mod.one already holds the folder; left as it is
    Not in 00_OrderList.txt, so not packed: tex/new.dds
    To pack them too: one_pack --add-new $place/mod"
  check "$name: --add-new adds it and packs it" "$(packed --add-new "$place/mod")" " -> $place/mod
    Added 1 name to 00_OrderList.txt
    Wrote mod.one: 3 members
    Replaced the earlier archive; mod.one.bak still holds the first one"
  check "$name: the list extended" "$(cat "$place/mod/00_OrderList.txt")" "$(printf 'a.bin\r\ntex/t.dds\r\ntex/new.dds\r')"
  # A .bak cut short, as a stick pulled out during an older copy leaves it, is not taken for the first.
  head -c 100 "$place/mod.one.bak" >"$place/short" && mv "$place/short" "$place/mod.one.bak"
  cp "$place/mod.one" "$place/earlier"
  printf 'alpha 4' >"$place/mod/a.bin"
  check "$name: a .bak cut short is set aside and the earlier archive kept" "$(packed "$place/mod")" " -> $place/mod
    Wrote mod.one: 3 members
    Note: mod.one.bak was not a whole archive; it is now mod.one.bak.old, and mod.one.bak holds the earlier archive"
  check "$name: the .bak is the earlier archive, the short one beside it" \
    "$(cmp "$place/earlier" "$place/mod.one.bak" && wc -c <"$place/mod.one.bak.old")" "100"
  rm "$place/earlier"
  check "$name: no temporary file left" "$(find "$place" -name '.one-*' | wc -l)" "0"
  # On this volume's coarse times: an edit copied in with its own old time, the list saved after it, is
  # kept at the next update, and what this program wrote is replaced.
  mkdir -p "$work/$name-source/fresh" && printf 'a1' >"$work/$name-source/fresh/a.bin"
  printf 'b1' >"$work/$name-source/fresh/b.bin" && printf 'a.bin\r\nb.bin\r\n' >"$work/$name-source/fresh/00_OrderList.txt"
  packed "$work/$name-source/fresh" >/dev/null && cp "$work/$name-source/fresh.one" "$place/fresh.one"
  check "$name: a fresh unpack" "$(extracted "$place/fresh.one")" " -> $place/fresh.one"
  printf 'my edit' >"$work/$name-edit" && touch -d '2 days ago' "$work/$name-edit"
  cp --preserve=timestamps "$work/$name-edit" "$place/fresh/a.bin" && cp "$place/fresh/00_OrderList.txt" "$work/$name-list"
  cp "$work/$name-list" "$place/fresh/00_OrderList.txt"
  printf 'a2' >"$work/$name-source/fresh/a.bin" && printf 'b2' >"$work/$name-source/fresh/b.bin"
  packed "$work/$name-source/fresh" >/dev/null && cp "$work/$name-source/fresh.one" "$place/fresh.one"
  check "$name: an update keeps the edit copied in with its old time, and replaces the rest" \
    "$(extracted "$place/fresh.one")" " -> $place/fresh.one
    Replaced from the archive: b.bin
    Kept the file that stands: a.bin (it differs from the archive's; delete it to unpack it again)
    To unpack every member anew, move fresh away and unpack again"
  check "$name: the edit as it was" "$(cat "$place/fresh/a.bin" "$place/fresh/b.bin")" "my editb2"
}

# Members whose names differ in letter case alone (accented letters too) are one file on a volume that
# folds case: unpacked, the later is kept and told; packed, the earlier comes from the archive, so the
# archive packs back byte for byte.
case_round_trip() {  # NAME MOUNTPOINT
  local name=$1 place=$2 sample=$work/case-sample
  mkdir -p "$sample/case"
  printf 'lower' >"$sample/case/a.txt" && printf 'upper' >"$sample/case/A.TXT"
  printf 'small' >"$sample/case/é.txt" && printf 'capital' >"$sample/case/É.TXT"
  printf 'b' >"$sample/case/b.txt"
  printf 'a.txt\r\nb.txt\r\nA.TXT\r\né.txt\r\nÉ.TXT\r\n' >"$sample/case/00_OrderList.txt"
  "$pack" "$sample/case" </dev/null >/dev/null
  cp "$sample/case.one" "$place/case.one"
  check "$name: one file for two spellings, the later kept and told" "$(extracted "$place/case.one")" " -> $place/case.one
    Not kept: a.txt (a later member names the same file)
    Not kept: é.txt (a later member names the same file)"
  check "$name: the later members' bytes" "$(cat "$place/case/A.TXT" "$place/case/É.TXT")" "uppercapital"
  check "$name: packed back, the earlier ones from the archive, so the archive is left as it is" \
    "$(packed "$place/case")" " -> $place/case
    case.one already holds the folder; left as it is"
  check "$name: byte for byte" "$(cmp "$place/case.one" "$sample/case.one" && echo same)" "same"
  rm -rf "$sample"
}

if [ "$(id -u)" -ne 0 ]; then
  skip "mounts, loop devices and another user need root"
elif [ ! -e /dev/fuse ] || ! command -v losetup >/dev/null; then
  skip "no /dev/fuse or no losetup"
else
  if command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null; then
    truncate -s 64M "$work/exfat.img"
    mkfs.exfat "$work/exfat.img" >/dev/null 2>&1
    loop=$(losetup -f --show "$work/exfat.img" 2>/dev/null)
    mkdir "$work/exfat"
    if [ -n "$loop" ] && mount.exfat-fuse "$loop" "$work/exfat" >/dev/null 2>&1; then
      mounts+=("$work/exfat")
      volume_road exFAT "$work/exfat"
      case_round_trip exFAT "$work/exfat"
    else
      skip "exFAT: no loop device could be set up or mounted"
    fi
  else
    skip "exFAT: exfat-fuse and exfatprogs are not installed"
  fi
  if command -v mkfs.fat >/dev/null && command -v fusefat >/dev/null; then
    truncate -s 64M "$work/fat.img"
    mkfs.fat "$work/fat.img" >/dev/null 2>&1
    mkdir "$work/fat"
    if fusefat -o rw+ "$work/fat.img" "$work/fat" >/dev/null 2>&1; then
      mounts+=("$work/fat")
      volume_road FAT "$work/fat"
    else
      skip "FAT: fusefat could not mount the image"
    fi
  else
    skip "FAT: fusefat and dosfstools are not installed"
  fi

  # overlayfs whose lower layer is a tmpfs and whose upper one is the scratch folder's file system: the
  # numbers its listings give are not those its files' stat gives.
  mkdir -p "$work/lower" "$work/upper" "$work/overlay-work" "$work/merged"
  if mount -t tmpfs tmpfs "$work/lower" 2>/dev/null; then
    mounts+=("$work/lower")
    mkdir -p "$work/lower/mod"
    printf 'alpha' >"$work/lower/mod/a.bin"
    printf 'beta' >"$work/lower/mod/b.bin"
    printf 'a.bin\r\nb.bin\r\n' >"$work/lower/mod/00_OrderList.txt"
    if mount -t overlay overlay -o "lowerdir=$work/lower,upperdir=$work/upper,workdir=$work/overlay-work,xino=off" \
      "$work/merged" 2>/dev/null; then
      mounts+=("$work/merged")
      printf 'changed' >"$work/merged/mod/b.bin"  # copied up: one file in each layer
      printf 'new' >"$work/merged/mod/c.bin"
      check "overlayfs: no false notice, and the one new file named" "$(packed "$work/merged/mod")" " -> $work/merged/mod
    Wrote mod.one: 2 members
    Not in 00_OrderList.txt, so not packed: c.bin
    To pack them too: one_pack --add-new $work/merged/mod"
    else
      skip "overlayfs: the kernel's overlay could not be mounted here"
    fi
  else
    skip "overlayfs: no tmpfs could be mounted for the lower layer"
  fi

  # tmpfs, where the kernel takes user attributes (Linux 6.6 and later): a replaced archive keeps them.
  mkdir -p "$work/tmpfs"
  if mount -t tmpfs tmpfs "$work/tmpfs" 2>/dev/null; then
    mounts+=("$work/tmpfs")
    mkdir -p "$work/tmpfs/mod"
    printf 'alpha' >"$work/tmpfs/mod/a.bin"
    printf 'a.bin\r\n' >"$work/tmpfs/mod/00_OrderList.txt"
    "$pack" "$work/tmpfs/mod" </dev/null >/dev/null
    if [ "$attributes_kept" = no ]; then
      echo "skipped: tmpfs: this build carries no attributes over (no Linux xattr calls)"
    elif setfattr -n user.mod -v tag "$work/tmpfs/mod.one" 2>/dev/null; then
      printf 'alpha, edited' >"$work/tmpfs/mod/a.bin"
      check "tmpfs: a replaced archive's user attribute is kept" "$(packed "$work/tmpfs/mod"; getfattr --only-values \
        -n user.mod "$work/tmpfs/mod.one" 2>/dev/null)" " -> $work/tmpfs/mod
    Wrote mod.one: 1 member
    Kept the earlier archive as mod.one.bak
tag"
    else
      echo "skipped: tmpfs: this kernel takes no user attributes on tmpfs (Linux 6.6 and later do)"
    fi
  else
    skip "tmpfs: no tmpfs could be mounted"
  fi

  # A folder that others share: nobody's files there are never replaced, nor handed nobody's way.
  if command -v setpriv >/dev/null; then
    mkdir -p "$work/shared/mod"
    chmod 1777 "$work/shared"
    printf 'root data' >"$work/shared/mod/secret.bin"
    chmod 600 "$work/shared/mod/secret.bin"
    printf 'secret.bin\r\n' >"$work/shared/mod/00_OrderList.txt"
    setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "umask 0; printf 'mine' >$work/shared/mod.one"
    check "a shared folder: another user's file at the archive's name is not replaced" "$(packed "$work/shared/mod")" \
      " -> $work/shared/mod
    Error: Could not write the archive (another user's file stands there)"
    check "a shared folder: the other user's file is as it was" \
      "$(cat "$work/shared/mod.one"; stat -c ' %U %a' "$work/shared/mod.one")" "mine nobody 666"
    rm -f "$work/shared/mod.one"
    "$pack" "$work/shared/mod" </dev/null >/dev/null
    mkdir "$work/shared/mod-copy"
    cp "$work/shared/mod.one" "$work/shared/mod-copy.one"
    chmod 1777 "$work/shared/mod-copy"
    setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "printf 'theirs' >$work/shared/mod-copy/secret.bin"
    check "a shared folder: another user's file at a member's name is not replaced" \
      "$(extracted "$work/shared/mod-copy.one")" " -> $work/shared/mod-copy.one
    Error: 1 of 1 members were not written
    Not written: secret.bin (another user's file stands there)"
    check "a shared folder: the other user's member file is as it was" "$(cat "$work/shared/mod-copy/secret.bin")" "theirs"
    # Another user's .bak is no copy of ours: the earlier archive is not replaced on its word.
    cp "$work/shared/mod.one" "$work/shared/mod.one.kept"
    setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "cp $work/shared/mod.one $work/shared/mod.one.bak"
    printf 'root data, edited' >"$work/shared/mod/secret.bin"
    check "a shared folder: another user's .bak is refused like the archive" "$(packed "$work/shared/mod")" \
      " -> $work/shared/mod
    Error: Could not write the archive (another user's file stands there)"
    check "a shared folder: the earlier archive is as it was" "$(cmp "$work/shared/mod.one" "$work/shared/mod.one.kept" && echo same)" same
    check "a shared folder: the other user's .bak is theirs still" "$(stat -c %U "$work/shared/mod.one.bak")" nobody
    # An output folder another user planted, open to all with a file open to all in it, is not used.
    cp "$work/shared/mod.one" "$work/shared/game.one"
    setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \
      "umask 0; mkdir $work/shared/game; printf 'theirs' >$work/shared/game/secret.bin"
    check "a shared folder: another user's output folder is refused" "$(extracted "$work/shared/game.one")" \
      " -> $work/shared/game.one
    Error: Could not create the output folder (another user's folder stands there)"
    check "a shared folder: nothing went into the planted folder" "$(ls "$work/shared/game"; cat "$work/shared/game/secret.bin")" \
      "secret.bin
theirs"
  else
    skip "a shared folder: no setpriv to act as another user"
  fi
fi

# A chain of folders deeper than any stack holds frames for: the walk for the notice is no recursion.
python3 - "$work/deep" <<'PY'
import os, sys
os.mkdir(sys.argv[1])
with open(os.path.join(sys.argv[1], "00_OrderList.txt"), "wb") as listing:
    listing.write(b"a.bin\r\n")
with open(os.path.join(sys.argv[1], "a.bin"), "wb") as member:
    member.write(b"alpha")
folder = os.open(sys.argv[1], os.O_RDONLY)
for level in range(10000):
    os.mkdir("d", dir_fd=folder)
    inner = os.open("d", os.O_RDONLY, dir_fd=folder)
    os.close(folder)
    folder = inner
    if level == 599:  # a file whose name below the folder passes 1024 bytes
        with open(os.open("new.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder), "wb") as new:
            new.write(b"new")
os.close(folder)
PY
output=$("$pack" "$work/deep" </dev/null)
status=$?
check "10,000 nested folders: the pack ends normally" "$status" "0"
check "10,000 nested folders: the archive is written" "$(head -c 4 "$work/deep.one")" "one."
check "10,000 nested folders: a file deeper than the path buffer is named, cut" \
  "$(grep -c "^    Not in 00_OrderList.txt, so not packed: d/d/d/.*\.\.\.$" <<<"$output")" "1"

echo "$failures failed, $skips skipped"
[ "$failures" -eq 0 ] || exit 1
[ "$skips" -eq 0 ] || exit 77
