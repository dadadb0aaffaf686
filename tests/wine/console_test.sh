#!/bin/bash
# The " -> " line in a real console window (Wine's console in a terminal multiplexer, read back from its
# screen): a path with characters outside the ANSI code page shows as those characters. Wine's console
# draws a character outside the Basic Multilingual Plane as two unknown ones, so no emoji here; the
# end-to-end tests check one in redirected output.
#   console_test.sh EXE
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
session="one-console-$$"
export LANG=C.UTF-8
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; cat "$work/screen.txt" 2>/dev/null; exit 1; }

cd "$work" || exit 1
name='ステージ Путь café.one'
printf 'not an archive' >"$name"
tmux -f /dev/null new-session -d -s "$session" -x 160 -y 30 "$here/wine_run.sh '$exe' '$name'; sleep 30" ||
  fail "tmux did not start"
for _ in $(seq 300); do
  tmux capture-pane -p -t "$session" >"$work/screen.txt" 2>/dev/null
  grep -q "Press enter key to exit" "$work/screen.txt" && break
  sleep 0.2
done
grep -q "Press enter key to exit" "$work/screen.txt" || fail "the program did not reach its closing prompt"
grep -qxF " -> $name" "$work/screen.txt" || fail "the console does not show \" -> $name\""
grep -qxF "    Error: Doesn't appear to be a valid .one file" "$work/screen.txt" || fail "the error line is missing"
echo "ok: the console shows \" -> $name\""
