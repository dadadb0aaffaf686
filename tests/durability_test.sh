#!/bin/bash
# The packer's archive reaches the disk before it takes its name, and its folder after: strace shows the
# new file's fsync before the link or rename that puts it at NAME.one, and the folder's fsync after that
# and after the link that keeps the earlier archive as NAME.one.bak. On a volume without hard links (FAT,
# exFAT: the shim fails them), the .bak is a copy, which reaches the disk before it takes its name too.
#   durability_test.sh ONE_PACK FAILING_CALLS_SHIM
set -u
pack=$(realpath "$1")
shim=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/checks.sh"

mkdir "$work/f"
printf 'alpha' >"$work/f/a.bin"
printf 'a.bin\r\n' >"$work/f/00_OrderList.txt"

# Prints "ok" when the order holds in the trace, else what is wrong.
check_order() {
  awk -v wantBackup="$2" '
    # The archive: made with no name, or under a temporary name, in the folder whose descriptor comes first.
    /openat\(/ && (/O_TMPFILE/ || /"\.one-([0-9]+-)?[0-9]+-[0-9]+\.tmp"/) && /O_WRONLY/ && / = [0-9]+$/ {
      split($0, call, "openat\\("); split(call[2], arguments, ","); folder = arguments[1]
      archive = $NF; next
    }
    archive != "" && $0 ~ "fsync\\(" archive "\\)" && put == 0 { synced = NR }
    /linkat\(/ && /"f\.one\.bak"/ { backup = NR; next }
    (/renameat2?\(/ || /linkat\(/) && /"f\.one"[,)]/ && !/"f\.one", *[0-9A-Z_]+, *"f\.one\.bak"/ { put = NR }
    folder != "" && put > 0 && $0 ~ "fsync\\(" folder "\\)" { folderSynced = NR }
    END {
      if (archive == "") { print "no archive file was made"; exit }
      if (put == 0) { print "nothing put the archive at f.one"; exit }
      if (synced == 0 || synced > put) { print "the archive was not flushed before it took its name"; exit }
      if (wantBackup == "yes" && backup == 0) { print "no link kept the earlier archive"; exit }
      if (folderSynced == 0 || folderSynced < put || folderSynced < backup) { print "the folder was not flushed after the archive took its name"; exit }
      print "ok"
    }' "$1"
}

for earlier in no yes; do
  printf 'alpha %s' "$earlier" >"$work/f/a.bin"  # changed, so that the pack writes the archive anew
  (cd "$work" && strace -f -o "$work/trace" -e trace=openat,fsync,fdatasync,link,linkat,rename,renameat,renameat2 \
    "$pack" f </dev/null >/dev/null 2>&1) || stop "the packer failed under strace (earlier archive: $earlier)"
  verdict=$(check_order "$work/trace" "$earlier")
  [ "$verdict" = ok ] || { grep -E 'fsync|link|rename|O_TMPFILE|\.one-' "$work/trace"; stop "earlier archive $earlier: $verdict"; }
  echo "earlier archive $earlier: the archive flushed before it took its name, its folder after"
done

# Prints "ok" when the copy kept as f.one.bak was flushed before the rename that gave it that name.
check_copy_order() {
  awk '
    /openat\(/ && /O_CREAT/ && /O_WRONLY/ && / = [0-9]+$/ {
      split($0, call, "\""); descriptor[call[2]] = $NF; opened[call[2]] = NR; next
    }
    /fsync\(/ { split($0, call, "[()]"); synced[call[2]] = NR }
    /renameat2?\(/ && /"f\.one\.bak"/ { split($0, call, "\""); copy = call[2]; put = NR }
    END {
      if (put == 0) { print "no copy took the name f.one.bak"; exit }
      if (!(copy in descriptor)) { print "the copy at f.one.bak was not made under a name of its own"; exit }
      flushed = synced[descriptor[copy]]
      if (flushed == 0 || flushed < opened[copy] || flushed > put) { print "the copy was not flushed before it took its name"; exit }
      print "ok"
    }' "$1"
}

rm -f "$work/f.one.bak"
printf 'alpha without links' >"$work/f/a.bin"
(cd "$work" && ONE_FAIL_LINKAT=EPERM strace -f -o "$work/trace" -e trace=openat,fsync,fdatasync,renameat,renameat2 \
  env LD_PRELOAD="$shim" "$pack" f </dev/null >/dev/null 2>&1) || stop "the packer failed under strace without links"
[ -f "$work/f.one.bak" ] || stop "no .bak was kept without links"
verdict=$(check_copy_order "$work/trace")
[ "$verdict" = ok ] || { grep -E 'fsync|rename|\.one-' "$work/trace"; stop "without links: $verdict"; }
echo "without links: the .bak copied, and flushed before it took its name"
