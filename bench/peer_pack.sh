#!/bin/sh
# A packer's peer for the benchmark: a tar archive of the folder's files, then waiting for the disk as the
# packer does (sync of the archive).
#   peer_pack.sh TAR ARCHIVE FOLDER        (TAR: bsdtar or tar)
"$1" -cf "$2" -C "$3" . && sync "$2"
