#!/bin/bash
# A temporary file a run leaves in another PID namespace (a container) carries that namespace in its name,
# and a run here never takes it for an ended run's: its PID means another process here. Run as root, with
# the failing-calls shim to cut the run while it writes a member under its temporary name.
#   pid_namespace_test.sh ONE_EXTRACT FAILING_CALLS_SHIM
set -u
extract=$(realpath "$1")
shim=$(realpath "$2")
[ "$(id -u)" -eq 0 ] || { echo "skipped: a PID namespace of its own needs root"; exit 77; }
unshare -p -f --mount-proc true 2>/dev/null || { echo "skipped: no PID namespace can be made here"; exit 77; }
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/checks.sh"
cd "$work" || exit 1
own=$(readlink /proc/self/ns/pid | tr -dc '0-9')
# x.one: one member, a.bin, unpacked once as "old" so that the next run, of "alpha", replaces it under a
# temporary name.
one_member_archive() {  # BYTES
  printf 'one.\001\000\000\000a.bin' >x.one
  head -c 51 /dev/zero >>x.one
  printf "\\110\\000\\000\\000\\$(printf '%03o' "${#1}")\\000\\000\\000%s" "$1" >>x.one
}
one_member_archive old
"$extract" x.one </dev/null >/dev/null
one_member_archive alpha

# A shell as the namespace's first process, as a container has one, so that the run is not it.
LD_PRELOAD=$shim ONE_FAIL_TMPFILE=1 ONE_KILL_IN_NAMED_WRITE=1 unshare -p -f --mount-proc sh -c '"$0" x.one; true' \
  "$extract" </dev/null >/dev/null 2>&1
leftover=$(cd x && ls -A | grep '^\.one-')
theirs=$(sed -n 's/^\.one-\([0-9]*\)-[0-9]*-0\.tmp$/\1/p' <<<"$leftover")
check "the cut run in a namespace of its own left one temporary file" "$(wc -w <<<"$leftover")" 1
check "its name carries that namespace, not ours nor none" \
  "$([ -n "$theirs" ] && [ "$theirs" != "$own" ] && [ "$theirs" != 0 ] && echo another)" another
check "the member it was replacing is as it was" "$(cat x/a.bin)" old

# Older than ten minutes, as is an ended run's of ours beside it: only ours is taken.
printf 'left' >"x/.one-$own-4000000-0.tmp"
touch -d '20 minutes ago' "x/$leftover" "x/.one-$own-4000000-0.tmp"
"$extract" x.one </dev/null >/dev/null
check "a run here leaves the other namespace's file, and removes its own ended run's" \
  "$(cd x && ls -A | grep '^\.one-')" "$leftover"
check "and writes the member" "$(cat x/a.bin)" alpha
finish
