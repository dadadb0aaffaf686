#!/bin/bash
# Builds the extractor and the packer, packs a small sample archive, unpacks it, showing what it wrote and
# where, then changes a file and packs the folder again.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh cmake make g++ || exit 1
cmake --preset program >/dev/null
cmake --build --preset program -j "$(nproc)" --target one_extract one_pack >/dev/null

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/sample"
printf 'Hello from a .one archive.\n' >"$demo/sample/readme.txt"
printf '\x00\x01\x02\x03\xfe\xff' >"$demo/sample/bytes.bin"
: >"$demo/sample/empty.dat"
printf 'readme.txt\r\nbytes.bin\r\nempty.dat\r\n' >"$demo/sample/00_OrderList.txt"
build/program/one_pack "$demo/sample" </dev/null >/dev/null
rm -rf "$demo/sample"
echo "== sample archive: $demo/sample.one ($(stat -c %s "$demo/sample.one") bytes)"

echo "== running: one_extract $demo/sample.one"
build/program/one_extract "$demo/sample.one" </dev/null

echo "== output folder $demo/sample:"
ls -l "$demo/sample"
echo "== $demo/sample/00_OrderList.txt (CR LF line ends):"
od -c "$demo/sample/00_OrderList.txt"
echo "== $demo/sample/readme.txt:"
cat "$demo/sample/readme.txt"

echo "== the way back: change a file, then one_pack $demo/sample"
printf 'Changed after unpacking.\n' >"$demo/sample/readme.txt"
build/program/one_pack "$demo/sample" </dev/null
echo "== $demo: the new archive, and the first one kept beside it"
ls -l "$demo"
