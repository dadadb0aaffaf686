#!/bin/bash
# The extractor's file and descriptor system calls for an archive of many small members into a new
# folder, against the raw limit (the same work with plain calls and no checks): no more than a small
# constant above it, so that no check costs a call per member. Then the packer's system calls, all of
# them, against its raw limit (which reads the folders as the notice does), for many small members and
# for a few large ones: at most 64 more.
#   syscall_count_test.sh EXTRACTOR RAW_EXTRACT ONE_PACK RAW_PACK
set -u
extractor=$1
raw=$2
pack=$3
raw_pack=$4
members=3000
allowance=72  # the runtime's own start-up (the C++ libraries it loads, the console streams), and the record
# put in place twice through an anonymous file (a link, then a rename), where the raw limit renames a named one
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/checks.sh"

mkdir "$work/members"
for index in $(seq -w 1 "$members"); do
  printf 'member %s' "$index" >"$work/members/m$index.bin"
  printf 'm%s.bin\r\n' "$index" >>"$work/members/00_OrderList.txt"
done
"$pack" "$work/members" </dev/null >/dev/null && mv "$work/members.one" "$work/archive.one" ||
  stop "one_pack could not build the archive"

calls() {  # calls of the traced kinds made by the command, from strace's summary
  strace -f -c -e trace=%file,%desc -o "$work/summary" "$@" </dev/null >/dev/null 2>&1 || return 1
  awk '$NF == "total" {print $4}' "$work/summary"  # % time, seconds, usecs/call, calls
}
program_calls=$(cd "$work" && calls "$extractor" archive.one) || stop "strace could not run the extractor"
[ -f "$work/archive/m0001.bin" ] && [ -f "$work/archive/m$members.bin" ] || stop "the extractor did not write the members"
raw_calls=$(cd "$work" && calls "$raw" archive.one raw_folder) || stop "strace could not run the raw tool"
[ -f "$work/raw_folder/m$members.bin" ] || stop "the raw tool did not write the members"
echo "file and descriptor calls: extractor $program_calls, raw limit $raw_calls, $members members"
[ "$program_calls" -gt $((members * 3)) ] || stop "fewer calls than one create, write and close per member: is strace counting?"
[ "$program_calls" -le $((raw_calls + allowance)) ] || stop "the extractor makes $((program_calls - raw_calls)) calls more than the raw limit"

# Unpacking again over the folder the first run wrote, which holds every member as it is: against the
# least such a rerun must do (each file opened, its size asked, read once and closed), a constant more.
program_calls=$(cd "$work" && calls "$extractor" archive.one) || stop "strace could not run the extractor again"
raw_calls=$(cd "$work" && calls "$raw" archive.one archive over) || stop "strace could not run the raw tool again"
echo "file and descriptor calls unpacking again over its own folder: extractor $program_calls, raw limit $raw_calls"
[ "$program_calls" -le $((raw_calls + allowance)) ] ||
  stop "unpacking again makes $((program_calls - raw_calls)) calls more than the raw limit"

all_calls() {  # every system call the command made, from strace's summary
  strace -f -c -o "$work/summary" "$@" </dev/null >/dev/null 2>&1 || return 1
  awk '$NF == "total" {print $4}' "$work/summary"
}
mkdir "$work/large"
for index in 1 2 3 4; do head -c $((8 << 20)) /dev/zero | tr '\0' "$index" >"$work/large/l$index.bin"; done
printf 'l1.bin\r\nl2.bin\r\nl3.bin\r\nl4.bin\r\n' >"$work/large/00_OrderList.txt"
for folder in members large; do
  rm -f "$work/$folder.one" "$work/raw.one"
  pack_calls=$(cd "$work" && all_calls "$pack" "$folder") || stop "strace could not run the packer"
  raw_pack_calls=$(cd "$work" && all_calls "$raw_pack" "$folder" raw.one) || stop "strace could not run raw_pack"
  cmp -s "$work/$folder.one" "$work/raw.one" || stop "the packer and raw_pack wrote different archives of $folder"
  echo "system calls packing $folder: packer $pack_calls, raw limit $raw_pack_calls"
  [ "$pack_calls" -le $((raw_pack_calls + 64)) ] ||
    stop "the packer makes $((pack_calls - raw_pack_calls)) calls more than the raw limit for $folder"
done

# Half the members gone from the folder, taken from the archive it replaces: against raw_pack copying
# them from that archive by offset, at most 64 more.
cp "$work/archive.one" "$work/members.one"
cp "$work/archive.one" "$work/earlier.one"
find "$work/members" -name 'm*[13579].bin' -delete
pack_calls=$(cd "$work" && all_calls "$pack" members) || stop "strace could not run the packer with files missing"
raw_pack_calls=$(cd "$work" && all_calls "$raw_pack" members raw.one earlier.one) ||
  stop "strace could not run raw_pack with files missing"
cmp -s "$work/members.one" "$work/raw.one" || stop "the packer and raw_pack wrote different archives with files missing"
cmp -s "$work/members.one" "$work/archive.one" || stop "the archive did not pack back byte for byte with files missing"
echo "system calls packing with half the files missing: packer $pack_calls, raw limit $raw_pack_calls"
[ "$pack_calls" -le $((raw_pack_calls + 64)) ] ||
  stop "the packer makes $((pack_calls - raw_pack_calls)) calls more than the raw limit with files missing"

# --add-new measures each line once: the lines the list had before it extended the list, the new ones
# after, never one twice. Its calls that ask of a file's kind and size (stat's kin) are held to those of
# a plain pack of the folder it leaves (one per line, and the walk's), the walk's look at each file it
# may add, and a constant; measured twice, it would make one more per line.
mkdir "$work/adding"
for index in $(seq -w 1 500); do
  printf 'listed %s' "$index" >"$work/adding/l$index.bin"
  printf 'l%s.bin\r\n' "$index" >>"$work/adding/00_OrderList.txt"
  printf 'new %s' "$index" >"$work/adding/n$index.bin"
done
stat_calls() {  # the stat-like calls the command made
  strace -f -c -e trace=/stat -o "$work/summary" "$@" </dev/null >/dev/null 2>&1 || return 1
  awk '$NF == "total" {print $4}' "$work/summary"
}
for round in "with 500 new files" "with nothing new"; do
  unlisted=$([ "$round" = "with nothing new" ] && echo 0 || echo 500)
  add_calls=$(cd "$work" && stat_calls "$pack" --add-new adding) || stop "strace could not run --add-new"
  [ "$(grep -c . "$work/adding/00_OrderList.txt")" -eq 1000 ] || stop "--add-new did not list the new files"
  printf '!' >>"$work/adding/l001.bin"  # so that the plain pack writes the archive too
  plain_calls=$(cd "$work" && stat_calls "$pack" adding) || stop "strace could not run the packer"
  echo "stat calls of --add-new $round: $add_calls, of a plain pack of the folder it leaves: $plain_calls"
  [ "$plain_calls" -ge 1000 ] || stop "fewer stat calls than lines: is strace counting?"
  [ "$add_calls" -le $((plain_calls + unlisted + 16)) ] ||
    stop "--add-new $round makes $((add_calls - plain_calls - unlisted)) stat calls more than a plain pack and its walk"
  printf '!' >>"$work/adding/l002.bin"
done

# As many members as the benchmark's small workload, where a call per thousand members (the table written
# in pieces, say) would pass the bound above. strace would take minutes here, so the packer's reads and
# writes are counted by the kernel (/proc/PID/io) while it waits for Enter at its end: one of each per
# member, and a few more.
mkdir "$work/many"
many=50000
(cd "$work/many" && for index in $(seq 1 "$many"); do
  printf 'x' >"m$index.bin"
  printf 'm%s.bin\r\n' "$index"
done >00_OrderList.txt)
mkfifo "$work/enter"
(cd "$work" && exec "$pack" many <"$work/enter" >"$work/many.out" 2>&1) &
packer=$!
exec 3>"$work/enter"
for _ in $(seq 1 600); do
  grep -q 'Press enter' "$work/many.out" 2>/dev/null && break
  sleep 0.1
done
io=$(cat "/proc/$packer/io" 2>/dev/null)
echo >&3
exec 3>&-
wait "$packer" || stop "the packer failed on $many members: $(head -c 300 "$work/many.out")"
reads=$(awk '$1 == "syscr:" {print $2}' <<<"$io")
writes=$(awk '$1 == "syscw:" {print $2}' <<<"$io")
[ -n "$reads" ] && [ -n "$writes" ] || stop "no /proc/PID/io for the packer"
echo "read and write calls packing $many members: $reads and $writes"
[ "$reads" -ge "$many" ] && [ "$writes" -ge "$many" ] || stop "fewer reads or writes than members: is /proc counting?"
[ "$reads" -le $((many + 16)) ] || stop "the packer makes $((reads - many)) reads more than one per member"
[ "$writes" -le $((many + 16)) ] || stop "the packer makes $((writes - many)) writes more than one per member"
