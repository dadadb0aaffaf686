#!/bin/bash
# The documents say what the programs print: every text of the extractor's and the packer's tables (and
# of the reasons the name rule gives, the titles, the usage, the version and option lines) stands, word
# for word, in the README or in docs/; every line the man pages and README-Windows quote stands in
# docs/messages.md; and both man pages pass groff's lint with nothing reported.
#   docs_test.sh SOURCE_FOLDER
set -u
cd "$1" || exit 1
failures=0
for page in man/one_extract.1 man/one_pack.1; do
  report=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$report" ]; then
    printf 'FAIL: %s:\n%s\n' "$page" "$report"
    failures=$((failures + 1))
  fi
done
documents=$(cat README.md docs/*.md)
# Each string literal of the texts' sources, cut at its printf fields; the line's indent, its "Error: "
# and its line end are the console's form, which the documents show once.
# A piece that is one word is looked for as a whole word, so that a short one cannot pass inside another.
stands_in() {  # piece text
  if [[ "$1" =~ ^[A-Za-z0-9_]+$ ]]; then grep -qwF -- "$1" <<<"$2"; else grep -qF -- "$1" <<<"$2"; fi
}
while IFS= read -r fragment; do
  [ -n "$fragment" ] || continue
  if ! stands_in "$fragment" "$documents"; then
    echo "FAIL: not in README.md or docs/: \"$fragment\""
    failures=$((failures + 1))
  fi
done < <(cat src/archive/extract_report.cpp src/pack/pack_report.cpp src/cli/*.cpp \
           <(sed -n '/^const char\* RefusedNameText/,/^}/p' src/archive/format/member_names.cpp) |
         grep -v '^#include\|^#define' | sed 's|//.*||' | grep -o '"[^"]*"' |
         sed -e 's/^"//' -e 's/"$//' -e 's/\(\\n\)*$//' -e 's/^    Error: //' -e 's/^    //' |
         sed -e 's/%-*0*[0-9]*z*[dusX]/\n/g' | sed -e 's/^ *//' -e 's/ *$//' | grep -v '^\\' | sort -u)
# The copies: each line the man pages quote (.B "...") and each console line README-Windows shows (an
# indented line that begins with a capital) stands in docs/messages.md too, piece by piece between the words that stand for names and numbers, so
# that an old wording kept in one copy fails.
messages=$(cat docs/messages.md)
while IFS= read -r piece; do
  [ -n "$piece" ] || continue
  if ! stands_in "$piece" "$messages"; then
    echo "FAIL: quoted in a man page or README-Windows, but not in docs/messages.md: \"$piece\""
    failures=$((failures + 1))
  fi
done < <( { sed -n 's/^\.BR* "\(.*\)".*/\1/p' man/one_extract.1 man/one_pack.1
            tr -d '\r' <packaging/README-Windows.txt | sed -n 's/^    \([A-Z].*\)/\1/p'; } |
          sed -e 's/^Error: //' -e 's/00_OrderList\.txt/\n/g' \
              -e 's/\(NAMES\|NAME\|FOLDER\|REASON\|textures\/new\.dds\|C:\\data\\\|stage1\|one_pack\.exe\|one_pack\|[0-9][0-9.]*\|-x\)/\n/g' \
              -e 's/\<[NMX]\>/\n/g' | sed -e 's/^ *//' -e 's/ *$//' | sort -u)
# The front door stays short: the README in two screens, README-Windows within 100 columns.
readme_lines=$(wc -l <README.md)
[ "$readme_lines" -le 100 ] || { echo "FAIL: README.md has $readme_lines lines, more than 100"; failures=$((failures + 1)); }
# Columns as a console shows them: a CJK character such as 表 takes two (wc -L counts so).
wide=$(tr -d '\r' <packaging/README-Windows.txt | LC_ALL=C.UTF-8 bash -c \
  'number=0; while IFS= read -r line; do
     number=$((number + 1)); [ "$(printf "%s" "$line" | wc -L)" -le 100 ] || printf "%s " $number
   done')
[ -z "$wide" ] || { echo "FAIL: README-Windows.txt has lines over 100 columns: $wide"; failures=$((failures + 1)); }
echo "$failures failed"
[ "$failures" -eq 0 ]
