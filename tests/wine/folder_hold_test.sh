#!/bin/bash
# Two runs into one folder under Wine, as Explorer starts one extractor per selected archive: while
# another process holds the folder as a run holds it, the extractor waits, and writes once it is let go.
#   folder_hold_test.sh FOLDER_HOLDER.exe ONE_EXTRACT.exe
set -u
holder=$1
extract=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
source "$here/../support/checks.sh"
cd "$work" || exit 1
# x.one: one member, a.bin.
printf 'one.\001\000\000\000a.bin' >x.one
head -c 51 /dev/zero >>x.one
printf '\110\000\000\000\005\000\000\000alpha' >>x.one
mkdir x
mkfifo release
"$here/wine_run.sh" "$holder" 'Z:'"${work//\//\\}"'\x' 'Z:'"${work//\//\\}"'\x.one' <release >held.txt 2>/dev/null &
holding=$!
exec 3>release
for _ in $(seq 300); do grep -q held held.txt 2>/dev/null && break; sleep 0.1; done
grep -q held held.txt || stop "the holder did not hold the folder"
"$here/wine_run.sh" "$extract" x.one </dev/null >extracted.txt 2>/dev/null &
extracting=$!
sleep 3
check "the run waits while the folder is held" "$([ -e x/a.bin ] && echo written || echo waiting)" waiting
echo >&3
exec 3>&-
wait "$holding"
wait "$extracting"
check "and writes once it is let go" "$(cat x/a.bin 2>/dev/null)" alpha
finish
