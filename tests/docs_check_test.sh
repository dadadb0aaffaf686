#!/bin/bash
# The texts check catches what it names: one short word changed in one copy of a printed line (a man
# page, README-Windows, docs/messages.md), in a scratch copy of the documents, makes docs_test.sh fail
# and name the changed piece; the copy unchanged passes.
#   docs_check_test.sh SOURCE_FOLDER
set -u
source_folder=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/support/checks.sh"
checker="$source_folder/tests/docs_test.sh"

# A scratch copy of what the check reads.
fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src" "$work/tree/packaging"
  cp -r "$source_folder/README.md" "$source_folder/docs" "$source_folder/man" "$work/tree/"
  cp -r "$source_folder/src/." "$work/tree/src/"
  cp "$source_folder/packaging/README-Windows.txt" "$work/tree/packaging/"
}

fresh_copy
output=$(bash "$checker" "$work/tree" 2>&1) || fail "the unchanged copy does not pass: $output"

# file, the line as it stands, the line changed, the piece the check must name
while IFS='|' read -r file line changed piece; do
  fresh_copy
  grep -qF -- "$line" "$work/tree/$file" || { fail "$file no longer holds: $line"; continue; }
  sed -i "s|$line|$changed|g" "$work/tree/$file"
  output=$(bash "$checker" "$work/tree" 2>&1)
  status=$?
  check_that "$file with '$changed' fails the check" [ "$status" -ne 0 ]
  check_that "$file with '$changed': the check names '$piece'" grep -qF -- "\"$piece\"" <<<"$output"
done <<'CASES'
man/one_pack.1|.B "Wrote NAME.one: N members"|.B "Wrotte NAME.one: N members"|Wrotte
packaging/README-Windows.txt|    Wrote stage1.one: 12 members|    Wrotte stage1.one: 12 members|Wrotte
docs/messages.md|    Wrote stage1.one|    Wrotte stage1.one|Wrote
CASES
finish
