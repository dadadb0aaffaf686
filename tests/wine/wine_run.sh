#!/bin/sh
# Runs a Windows program under Wine, in the prefix named by WINEPREFIX or else one in a fresh temporary
# folder of this machine's user, quietly and one at a time.
set -e
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="${TMPDIR:-/tmp}/one-extract-wine-$(id -u)"
  export WINEPREFIX
fi
export WINEDEBUG=-all
# Without a UTF-8 locale Wine itself garbles arguments outside ASCII before the program sees them. A
# UTF-8 locale given is kept: Wine takes the system's ANSI code page from it.
case "${LANG:-}" in
  *.UTF-8 | *.utf8) ;;
  *) export LANG=C.UTF-8 ;;
esac
# Without address randomization (fixed_layout in tests/support/checks.sh says why): else about one start
# in 2,000 ends with status 1 before the program runs, its heap where Windows' shared user data must go.
layout="setarch $(uname -m) --addr-no-randomize"
# A prefix whose server is up may not have saved its registry yet: what tells a booted prefix is its C:.
if [ ! -d "$WINEPREFIX/drive_c/windows" ]; then
  mkdir -p "$WINEPREFIX"
  $layout wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi
exec $layout wine "$@"
