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
allowance=60  # the runtime's own start-up: the C++ libraries it loads, the console streams
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/members"
for index in $(seq -w 1 "$members"); do
  printf 'member %s' "$index" >"$work/members/m$index.bin"
  printf 'm%s.bin\r\n' "$index" >>"$work/members/00_OrderList.txt"
done
"$pack" "$work/members" </dev/null >/dev/null && mv "$work/members.one" "$work/archive.one" ||
  fail "one_pack could not build the archive"

calls() {  # calls of the traced kinds made by the command, from strace's summary
  strace -f -c -e trace=%file,%desc -o "$work/summary" "$@" </dev/null >/dev/null 2>&1 || return 1
  awk '$NF == "total" {print $4}' "$work/summary"  # % time, seconds, usecs/call, calls
}
program_calls=$(cd "$work" && calls "$extractor" archive.one) || fail "strace could not run the extractor"
[ -f "$work/archive/m0001.bin" ] && [ -f "$work/archive/m$members.bin" ] || fail "the extractor did not write the members"
raw_calls=$(cd "$work" && calls "$raw" archive.one raw_folder) || fail "strace could not run the raw tool"
[ -f "$work/raw_folder/m$members.bin" ] || fail "the raw tool did not write the members"
echo "file and descriptor calls: extractor $program_calls, raw limit $raw_calls, $members members"
[ "$program_calls" -gt $((members * 3)) ] || fail "fewer calls than one create, write and close per member: is strace counting?"
[ "$program_calls" -le $((raw_calls + allowance)) ] || fail "the extractor makes $((program_calls - raw_calls)) calls more than the raw limit"

all_calls() {  # every system call the command made, from strace's summary
  strace -f -c -o "$work/summary" "$@" </dev/null >/dev/null 2>&1 || return 1
  awk '$NF == "total" {print $4}' "$work/summary"
}
mkdir "$work/large"
for index in 1 2 3 4; do head -c $((8 << 20)) /dev/zero | tr '\0' "$index" >"$work/large/l$index.bin"; done
printf 'l1.bin\r\nl2.bin\r\nl3.bin\r\nl4.bin\r\n' >"$work/large/00_OrderList.txt"
for folder in members large; do
  rm -f "$work/$folder.one" "$work/raw.one"
  pack_calls=$(cd "$work" && all_calls "$pack" "$folder") || fail "strace could not run the packer"
  raw_pack_calls=$(cd "$work" && all_calls "$raw_pack" "$folder" raw.one) || fail "strace could not run raw_pack"
  cmp -s "$work/$folder.one" "$work/raw.one" || fail "the packer and raw_pack wrote different archives of $folder"
  echo "system calls packing $folder: packer $pack_calls, raw limit $raw_pack_calls"
  [ "$pack_calls" -le $((raw_pack_calls + 64)) ] ||
    fail "the packer makes $((pack_calls - raw_pack_calls)) calls more than the raw limit for $folder"
done
