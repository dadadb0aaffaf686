#!/bin/bash
# The Windows warning box, on a real (virtual) screen: it must appear with the caption "Error", the text
# "Could not reallocate memory" and the system's warning icon, and AllocChar must return 1 only once OK
# has been pressed.
#   message_box_test.sh PROBE.exe SCREENSHOT.png
set -u
source "$(dirname "$0")/../support/checks.sh"
in_fixed_layout "$0" "$@"  # every Wine start below inherits it
probe=$1
screenshot=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# A prefix of its own, so that Wine's desktop starts on this display and not on one an earlier run chose.
export WINEPREFIX="$work/prefix"
trap 'kill $probe_pid 2>/dev/null; wineserver -k 2>/dev/null; kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT

stop_showing_probe() {
  echo "--- probe output:"
  cat "$work/out.txt" 2>/dev/null
  stop "$@"
}

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || stop_showing_probe "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export WINEDEBUG=-all
start_wine_prefix

"$here/wine_run.sh" "$probe" >"$work/out.txt" 2>/dev/null &
probe_pid=$!

# Searched for again and again rather than with --sync: a window that Wine makes and drops while xdotool
# walks the tree ends that search with BadWindow.
window=""
for _ in $(seq 600); do
  window=$(xdotool search --name '^Error$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || stop_showing_probe "no window with the caption Error appeared"
sleep 1  # let the box paint before the screenshot
grep -q "calling AllocChar" "$work/out.txt" || stop_showing_probe "the probe did not reach its call"
grep -q "returned" "$work/out.txt" && stop_showing_probe "AllocChar returned while the box was still open"
kill -0 $probe_pid 2>/dev/null || stop_showing_probe "the probe ended while the box was open"
# The probe reads the box from a thread of its own, which a loaded machine may run late.
for _ in $(seq 600); do grep -q "^box icon:" "$work/out.txt" && break; sleep 0.1; done
tr -d "\r" <"$work/out.txt" | grep -qx "box text: Could not reallocate memory" || stop_showing_probe "the box does not show the text"
tr -d "\r" <"$work/out.txt" | grep -qx "box icon: warning" || stop_showing_probe "the box does not show the system's warning icon"
import -window root "$screenshot" || stop_showing_probe "no screenshot"
echo "screenshot of the open box: $screenshot"

xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --window "$window" Return
for _ in $(seq 600); do kill -0 $probe_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $probe_pid 2>/dev/null && stop_showing_probe "the box did not close on Return"
wait $probe_pid
grep -q "AllocChar returned 1, length 10, contents kept bytes" "$work/out.txt" ||
  stop_showing_probe "AllocChar did not return 1 with the buffer left as it was"
echo "the box showed its text and the warning icon, closed on OK, and AllocChar returned 1 after it"
