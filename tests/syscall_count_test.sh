#!/bin/bash
# The extractor's file and descriptor system calls for an archive of many small members into a new
# folder, against the raw limit (the same work with plain calls and no checks): no more than a small
# constant above it, so that no check costs a call per member.
#   syscall_count_test.sh EXTRACTOR RAW_EXTRACT ONE_PACK
set -u
extractor=$1
raw=$2
pack=$3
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
