#!/bin/bash
# The documents say what the programs print: every text of the extractor's and the packer's tables (and
# of the reasons the name rule gives) stands, word for word, in the README or in docs/; and both man
# pages pass groff's lint with nothing reported.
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
while IFS= read -r fragment; do
  [ ${#fragment} -ge 4 ] || continue
  if ! grep -qF -- "$fragment" <<<"$documents"; then
    echo "FAIL: not in README.md or docs/: \"$fragment\""
    failures=$((failures + 1))
  fi
done < <(cat src/archive/extract_report.cpp src/pack/pack_report.cpp \
           <(sed -n '/^const char\* RefusedNameText/,/^}/p' src/archive/format/member_names.cpp) |
         grep -v '^#include' | sed 's|//.*||' | grep -o '"[^"]*"' |
         sed -e 's/^"//' -e 's/"$//' -e 's/\\n$//' -e 's/^    Error: //' -e 's/^    //' |
         sed -e 's/%0*[0-9]*z*[usX]/\n/g' | sed -e 's/^ *//' -e 's/ *$//' | grep -v '^\\' | sort -u)
echo "$failures failed"
[ "$failures" -eq 0 ]
