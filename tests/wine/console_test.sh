#!/bin/bash
# The " -> " line in a real console window (Wine's console in a terminal multiplexer, read back from its
# screen): a path with characters outside the ANSI code page shows as those characters. Then the same
# with standard output redirected to a file while standard error stays on the console: the path must
# reach the file, in UTF-8. Wine's console draws a character outside the Basic Multilingual Plane as two
# unknown ones, so no emoji here; the end-to-end tests check one in redirected output.
# Last, the packer's error line in a console: a listed name in the ANSI code page (1252 here) shows as its
# characters.
#   console_test.sh EXTRACTOR.exe PACKER.exe
set -u
exe=$1
packer=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
session="one-console-$$"
export LANG=C.UTF-8
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/checks.sh"
stop_showing_screen() {
  echo "--- screen:"
  cat "$work/screen.txt" 2>/dev/null
  echo "--- redirected output:"
  cat "$work/output.txt" 2>/dev/null
  stop "$@"
}

# Runs a program on an argument in a new console window; `redirect` is "" or a shell redirection of its
# standard output.
run_in_console() {
  local program=$1 argument=$2 redirect=$3
  tmux kill-session -t "$session" 2>/dev/null
  tmux -f /dev/null new-session -d -s "$session" -x 160 -y 30 \
    "$here/wine_run.sh '$program' '$argument' $redirect; sleep 30" || stop_showing_screen "tmux did not start"
}

# Waits until `file` (the screen, or the redirected output) shows the closing prompt.
wait_for_prompt() {
  local file=$1
  for _ in $(seq 300); do
    tmux capture-pane -p -t "$session" >"$work/screen.txt" 2>/dev/null
    grep -q "Press enter key to exit" "$file" 2>/dev/null && return 0
    sleep 0.2
  done
  stop_showing_screen "the program did not reach its closing prompt"
}

cd "$work" || exit 1
name='ステージ Путь café.one'
printf 'not an archive' >"$name"

run_in_console "$exe" "$name" ""
wait_for_prompt "$work/screen.txt"
grep -qxF " -> $name" "$work/screen.txt" || stop_showing_screen "the console does not show \" -> $name\""
grep -qxF "    Error: Doesn't appear to be a valid .one file" "$work/screen.txt" || stop_showing_screen "the error line is missing"
echo "ok: the console shows \" -> $name\""

run_in_console "$exe" "$name" ">'$work/output.txt'"
wait_for_prompt "$work/output.txt"
tr -d '\r' <"$work/output.txt" | grep -qxF " -> $name" || stop_showing_screen "the redirected output does not hold \" -> $name\""
echo "ok: with standard output redirected and standard error on the console, the file holds \" -> $name\""

mkdir -p "$work/mod"
printf 'caf\xe9.txt\r\n' >"$work/mod/00_OrderList.txt"
run_in_console "$packer" mod ""
wait_for_prompt "$work/screen.txt"
grep -qxF "    Error: café.txt is in 00_OrderList.txt but not in the folder (nor in mod.one)" "$work/screen.txt" ||
  stop_showing_screen "the console does not show the packer's line with the name café.txt"
echo "ok: the packer's line shows the listed name café.txt in its characters"
