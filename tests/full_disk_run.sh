#!/bin/sh
# Runs a command in the working folder as if that folder's volume had only ROOM bytes left. Meant to run
# inside `unshare -m`: the folder's tree is copied onto a tmpfs mounted over it, the tmpfs is shrunk to
# what the tree uses plus ROOM, the command runs there, and the tree it leaves is copied back.
#   unshare -m sh full_disk_run.sh ROOM COMMAND...
# Exits 125 when the volume cannot be set up; else with the command's status.
set -u
room=$1
shift
folder=$(pwd)
aside=$(mktemp -d) || exit 125
mount --bind "$folder" "$aside" || exit 125
mount -t tmpfs -o size=1g tmpfs "$folder" || exit 125
cp -a "$aside/." "$folder/" || exit 125
used=$(df -B1 --output=used "$folder" | tail -n 1)
mount -o remount,size=$((used + room)) "$folder" || exit 125
cd "$folder" || exit 125  # now on the tmpfs
"$@"
status=$?
cd / || exit 125
find "$aside" -mindepth 1 -delete
cp -a "$folder/." "$aside/" || exit 125
umount "$folder" "$aside"
rmdir "$aside"
exit $status
