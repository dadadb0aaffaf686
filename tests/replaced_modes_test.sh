#!/bin/bash
# What replaces a file keeps who may use it: the packer's archive the earlier archive's permission bits,
# a member those of the file it replaces, without set-user-ID, set-group-ID or sticky bits; run as root,
# their owner and group too. A new file gets the default. Run as root, then as an unprivileged user.
#   replaced_modes_test.sh ONE_EXTRACT ONE_PACK
set -u
extractor=$(realpath "$1")
pack=$(realpath "$2")
[ "$(id -u)" -eq 0 ] || { echo "skipped: owners can be staged, and another user taken, only as root"; exit 77; }
command -v setpriv >/dev/null || { echo "skipped: no setpriv to run as an unprivileged user"; exit 77; }
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/checks.sh"
expect() {  # PATH "MODE UID GID" WHAT
  local got
  got=$(stat -c '%a %u %g' "$1")
  if [ "$got" = "$2" ]; then pass "$3"; else fail "$3: $1 is $got, not $2"; fi
}
make_folder() {  # FOLDER
  mkdir -p "$1"
  printf 'alpha' >"$1/a.bin"
  printf 'a.bin\r\n' >"$1/00_OrderList.txt"
}
edits=0
edit() {  # FOLDER: a change, so that the next pack writes its archive anew
  edits=$((edits + 1))
  printf 'alpha %d' "$edits" >"$1/a.bin"
}

cd "$work" || exit 1
make_folder f
"$pack" f </dev/null >/dev/null || { echo "FAIL: the first pack"; exit 1; }
cp f.one x.one

# As root.
chown 1234:2345 f.one && chmod 600 f.one
edit f
"$pack" f </dev/null >/dev/null
expect f.one "600 1234 2345" "the archive keeps its mode, owner and group"
chmod 4755 f.one && chown 0:0 f.one
edit f
"$pack" f </dev/null >/dev/null
expect f.one "755 0 0" "the archive loses set-user-ID"
edit f
(umask 027 && "$pack" f </dev/null >/dev/null && mv f.one.bak old.bak && rm f.one && "$pack" f </dev/null >/dev/null)
expect f.one "640 0 0" "a new archive gets the default"
(umask 022 && "$extractor" x.one </dev/null >/dev/null)
expect x/a.bin "644 0 0" "a new member gets the umask's default"
expect x/00_OrderList.txt "644 0 0" "a new order list gets the umask's default"
chown 1234:2345 x/a.bin && chmod 1700 x/a.bin && chmod 640 x/00_OrderList.txt
# An updated archive, whose member differs from the one this program wrote there.
cp f.one x.one
"$extractor" x.one </dev/null >/dev/null
expect x/a.bin "700 1234 2345" "a member keeps the mode, owner and group of the file it replaces, not the sticky bit"
expect x/00_OrderList.txt "640 0 0" "the order list keeps its mode"

# As an unprivileged user, who cannot give a file away.
mkdir u && chown 65534:65534 u
(cd u && as_user bash -c "$(declare -f make_folder); make_folder g" && chown -R 65534:65534 g)
(cd u && as_user "$pack" g </dev/null >/dev/null)
chmod 2640 u/g.one
edit u/g
(cd u && as_user "$pack" g </dev/null >/dev/null)
expect u/g.one "640 65534 65534" "the user's archive keeps its mode, not set-group-ID"
chmod 604 u/g.one
edit u/g
(cd u && as_user "$pack" g </dev/null >/dev/null)
expect u/g.one "604 65534 65534" "the user's archive keeps a mode wider than the default too"

finish
