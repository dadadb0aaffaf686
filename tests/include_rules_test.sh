#!/bin/bash
# The code's floors, as CONTRIBUTING.md draws them: each folder of src/ includes only its own headers
# and those of the folders below it (the programs in src/cli/ only the one entry of each program's
# floor, archive.h and pack_folder.h; the platform's engine only inside the platform), and no two modules (a .h and its .cpp) include each other, however
# far round.
#   include_rules_test.sh SOURCE_FOLDER
set -u
cd "$1/src" || exit 1
# What each folder may include besides its own headers.
allowed() {
  case $1 in
    archive/format) echo "" ;;
    platform) echo "platform/engine" ;;  # its engine, behind its face
    platform/engine) echo "platform" ;;  # the face it works behind
    archive/names) echo "archive/format platform" ;;
    archive | pack) echo "archive/format archive/names platform" ;;
    cli) echo "platform archive pack" ;;
    *) echo "?" ;;
  esac
}
failures=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  folder=$(dirname "$file")
  module=$(basename "$file" | sed -E 's/\.(h|cpp)$//')
  while IFS= read -r header; do
    found=$(find . -name "$header" -printf '%h\n' | sed 's|^\./||' | head -n 1)
    [ -n "$found" ] || continue  # a system header in quotes, or one generated at build time
    if [ "$found" != "$folder" ] && ! tr ' ' '\n' <<<"$(allowed "$folder")" | grep -qx -- "$found"; then
      echo "FAIL: $file includes $found/$header, which its floor may not"
      failures=$((failures + 1))
    fi
    # The programs see of the floors below the platform only their one entry each.
    if [ "$folder" = cli ] && { [ "$found" = archive ] && [ "$header" != archive.h ] ||
      [ "$found" = pack ] && [ "$header" != pack_folder.h ]; }; then
      echo "FAIL: $file includes $found/$header; a program sees only archive.h and pack_folder.h there"
      failures=$((failures + 1))
    fi
    echo "$module $(basename "$header" .h)" >>"$edges"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
# A module that includes itself (its .cpp its .h) is no circle; tsort finds any other.
awk '$1 != $2' "$edges" | tsort >/dev/null 2>"$edges.loops" || true
if [ -s "$edges.loops" ]; then
  echo "FAIL: the includes go round:"
  cat "$edges.loops"
  failures=$((failures + 1))
fi
rm -f "$edges.loops"
echo "$failures failed"
[ "$failures" -eq 0 ]
