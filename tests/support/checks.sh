# What the shell tests share; each sources it. A test counts its failures and ends with `finish`.
#   check WHAT GOT WANTED    a failure where GOT is not WANTED
#   check_that WHAT CMD...   a failure where the command fails
#   pass WHAT / fail WHAT    one check's verdict, said; a failure is counted and the test goes on
#   stop WHAT                a failure after which the test cannot go on: it ends at once
#   as_user CMD...           runs the command as nobody, with no groups and no standard input
#   finish                   prints "N failed" and ends with status 0 only where none did
#   fixed_layout CMD...      runs the command without address randomization, as every Wine start must be
#   in_fixed_layout "$0" "$@"  runs the calling script again that way, unless it already is
#   start_wine_prefix        makes WINEPREFIX, copied or booted, with a server that stays up
#   wine_tool NAME ARG...    runs Wine's own NAME.exe (reg, cmd, winepath) in WINEPREFIX, by its path:
#                            $wine_tools_folder\NAME.exe where it must run under another command (timeout)
#   make_wine_template DIR   boots a prefix there for start_wine_prefix to copy
failures=0
pass() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
stop() {
  echo "FAIL: $*"
  exit 1
}
check() {
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$(printf '%s:\n%s\nnot\n%s' "$1" "$2" "$3")"; fi
}
check_that() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@" </dev/null; }
finish() {
  echo "$failures failed"
  [ "$failures" -eq 0 ]
}
# Wine's loader is linked at a fixed address, and Linux puts its heap a random distance above it: now and
# then (about one start in 2,000) the heap covers 0x7ffe0000, where every Windows process maps its shared
# user data, and the start ends with status 1 before the program runs ("failed to map the shared user
# data"). Without randomization the heap starts next to the loader, far below; what Wine starts inherits it.
fixed_layout_command=(setarch "$(uname -m)" --addr-no-randomize)
has_fixed_layout() {  # read by bash itself, so that asking starts no process
  local personality
  read -r personality </proc/self/personality
  [ $((0x$personality & 0x40000)) -ne 0 ]
}
# A script already in the layout (in_fixed_layout) runs the command as it is.
fixed_layout() {
  if has_fixed_layout; then "$@"; else "${fixed_layout_command[@]}" "$@"; fi
}
in_fixed_layout() {  # "$0" "$@"
  has_fixed_layout || exec "${fixed_layout_command[@]}" bash "$@"
}
# By its path: a bare name is started through start.exe's ShellExecuteEx, which now and then fails under
# load ("Internal error", status 1) before the tool runs.
wine_tools_folder='C:\windows\system32'
wine_tool() {  # NAME ARG...
  local name=$1
  shift
  fixed_layout wine "$wine_tools_folder\\$name.exe" "$@"
}
# A Wine prefix of its own below FOLDER, with HOME there too (Wine links the user's Desktop to it) and no
# menu entries of Wine's own; booted by its first call.
wine_prefix_below() {  # FOLDER
  mkdir -p "$1/home"
  export WINEPREFIX="$1/prefix" WINEDEBUG=-all LANG=C.UTF-8 HOME="$1/home" WINEDLLOVERRIDES="winemenubuilder.exe=d"
}
# Makes WINEPREFIX, where nothing stands yet, a copy of the booted prefix that ONE_WINE_TEMPLATE names,
# where it names one (Wine's boot takes seconds, the copy a fraction of one); else boots it, or the prefix
# that stands there. Either way with a server that stays up until `wineserver -k`, made before any program
# starts: one that a program starts ends 3 s after its last program, and every later first program then
# starts Wine's own processes again, which hold that program's output open until the server ends. The
# first program runs with its output nowhere, so that no test's output is held by them.
start_wine_prefix() {
  if [ ! -e "$WINEPREFIX" ] && [ -n "${ONE_WINE_TEMPLATE:-}" ] && [ -f "$ONE_WINE_TEMPLATE/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    cp -a "$ONE_WINE_TEMPLATE" "$WINEPREFIX"
  else
    mkdir -p "$WINEPREFIX"
  fi
  wineserver -p
  fixed_layout wineboot --init >/dev/null 2>&1
  wine_tool cmd /c exit >/dev/null 2>&1
}
# Boots a prefix at FOLDER for start_wine_prefix to copy, and waits until its server has saved it and
# ended. Its HOME names nothing, so that the user's Desktop and documents are folders of the prefix's own,
# not links to a HOME that its copies would share.
make_wine_template() {  # FOLDER
  mkdir -p "$1"
  WINEPREFIX=$1 HOME=$1/no-home LANG=C.UTF-8 WINEDLLOVERRIDES="winemenubuilder.exe=d" fixed_layout wineboot --init >/dev/null 2>&1
  WINEPREFIX=$1 wineserver -w
}
