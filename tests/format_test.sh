#!/bin/bash
# Every tracked C and C++ file is formatted as .clang-format says.
#   format_test.sh SOURCE_FOLDER
set -u
cd "$1" || exit 1
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
else
  mapfile -t sources < <(find src tests fuzz bench -name '*.c' -o -name '*.cpp' -o -name '*.h')
fi
clang-format --dry-run --Werror "${sources[@]}" || { echo "FAIL: the files above are not formatted (clang-format -i FILE)"; exit 1; }
echo "ok: ${#sources[@]} files formatted"
