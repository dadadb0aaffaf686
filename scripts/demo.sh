#!/bin/bash
# Builds the extractor, packs a small sample archive and unpacks it, showing what it wrote and where.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh cmake make g++ || exit 1
cmake --preset program >/dev/null
cmake --build --preset program -j "$(nproc)" --target one_extract one_pack >/dev/null

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/members"
printf 'Hello from a .one archive.\n' >"$demo/members/readme.txt"
printf '\x00\x01\x02\x03\xfe\xff' >"$demo/members/bytes.bin"
: >"$demo/members/empty.dat"
build/program/one_pack "$demo/sample.one" "$demo/members/readme.txt" "$demo/members/bytes.bin" \
  "$demo/members/empty.dat"
rm -rf "$demo/members"
echo "== sample archive: $demo/sample.one ($(stat -c %s "$demo/sample.one") bytes)"

echo "== running: one_extract $demo/sample.one"
build/program/one_extract "$demo/sample.one" </dev/null

echo "== output folder $demo/sample:"
ls -l "$demo/sample"
echo "== $demo/sample/00_OrderList.txt (CR LF line ends):"
od -c "$demo/sample/00_OrderList.txt"
echo "== $demo/sample/readme.txt:"
cat "$demo/sample/readme.txt"
