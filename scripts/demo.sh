#!/bin/bash
# Builds the extractor and the packer, packs a small sample archive (one member in a subfolder), and goes
# the modder's round trip with it: unpack, edit, pack, edit again, unpack again, and a byte-for-byte check
# of the repacked archive.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh cmake make g++ libxxhash-dev || exit 1
cmake --preset program >/dev/null
cmake --build --preset program -j "$(nproc)" --target one_extract one_pack >/dev/null
extract=build/program/one_extract
pack=build/program/one_pack

demo=build/demo
rm -rf "$demo"
# A folder as the archive's maker had it, packed by the packer itself.
make_folder() {  # FOLDER README-TEXT
  mkdir -p "$1/tex"
  printf '%s' "$2" >"$1/readme.txt"
  printf 'DDS \x00\x01\x02\x03\xfe\xff' >"$1/tex/grass.dds"
  : >"$1/empty.dat"
  printf 'readme.txt\r\ntex/grass.dds\r\nempty.dat\r\n' >"$1/00_OrderList.txt"
}
make_folder "$demo/sample" $'Hello from a .one archive.\n'
"$pack" "$demo/sample" </dev/null >/dev/null
rm -rf "$demo/sample"
echo "== sample archive: $demo/sample.one ($(stat -c %s "$demo/sample.one") bytes)"

echo "== one_extract $demo/sample.one"
"$extract" "$demo/sample.one" </dev/null
echo "== the folder it wrote ($demo/sample/00_OrderList.txt has every name, in archive order, CR LF):"
ls -l "$demo/sample"
od -c "$demo/sample/00_OrderList.txt"

echo "== edit readme.txt, then one_pack $demo/sample (tex/grass.dds comes from the archive it replaces)"
printf 'Changed after unpacking.\n' >"$demo/sample/readme.txt"
"$pack" "$demo/sample" </dev/null

echo "== edit readme.txt again, then unpack again: the edit is kept"
printf 'Changed again after the pack.\n' >>"$demo/sample/readme.txt"
"$extract" "$demo/sample.one" </dev/null
cat "$demo/sample/readme.txt"

echo "== byte for byte: the repacked archive is the archive of the edited folder"
make_folder "$demo/check/sample" $'Changed after unpacking.\n'
"$pack" "$demo/check/sample" </dev/null >/dev/null
cmp "$demo/sample.one" "$demo/check/sample.one" && echo "same bytes: $demo/sample.one"
rm -rf "$demo/check"
ls -l "$demo"
