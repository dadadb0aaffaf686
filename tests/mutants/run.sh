#!/bin/bash
# The mutation check: puts each fault into a copy of the sources, builds incrementally and runs the tests.
# Every fault must make a test fail.
#   bash tests/mutants/run.sh [FAULT.patch ...]            faults/ against the default preset
#   bash tests/mutants/run.sh --windows [FAULT.patch ...]  faults-windows/ against the Windows preset's
#                                                           tests under Wine (its runner is the default build)
#   bash tests/mutants/run.sh --installer [FAULT.patch ...] faults-installer/ against the installer's test
#                                                           under Wine (cpack -G NSIS, then installer_test.sh)
# Prints one line per fault, "caught" or "SURVIVED" (or "STALE" or "BROKEN" when the fault no longer
# applies to the code or no longer builds, counted as survived), and last "N caught, N survived". The exit
# status is 0 only when every fault was caught.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
preset=default
faultFolder=faults
installer=false
if [ "${1:-}" = "--windows" ]; then
  preset=windows
  faultFolder=faults-windows
  shift
elif [ "${1:-}" = "--installer" ]; then
  preset=windows
  faultFolder=faults-installer
  installer=true
  shift
fi
faults=("$@")
[ ${#faults[@]} -gt 0 ] || faults=("$here/$faultFolder"/*.patch)

copy=$(mktemp -d)
cleanup() {
  [ "$preset" = windows ] && wineserver -k >/dev/null 2>&1
  rm -rf "$copy"
}
trap cleanup EXIT
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy")
cd "$copy"

if [ "$preset" = windows ]; then
  # A prefix of its own, and one server that stays up for every run.
  export WINEPREFIX="$copy/wine-prefix" WINEDEBUG=-all
  wineboot --init >/dev/null 2>&1
  wineserver -p
fi

build() { cmake --build --preset "$preset" -j "$(nproc)" >/dev/null 2>&1; }
# The quick tests first; the valgrind run only for a fault that they miss, as it takes the longest.
tests_fail() {
  if [ "$installer" = true ]; then
    ! { (cd build/windows && cpack -G ZIP && cpack -G NSIS) && bash tests/wine/installer_test.sh build/windows; } >/dev/null 2>&1
    return
  fi
  ! ctest --preset "$preset" -E valgrind --stop-on-failure >/dev/null 2>&1 ||
    { [ "$preset" = default ] && ! ctest --preset default -R valgrind >/dev/null 2>&1; }
}

configure() {
  [ "$preset" = default ] || { cmake --preset default && cmake --build --preset default -j "$(nproc)"; } || return 1
  cmake --preset "$preset" && build
}
configure >/dev/null 2>&1 || { echo "mutants: the unchanged sources do not build"; exit 1; }
if tests_fail; then
  echo "mutants: the unchanged sources fail their tests"
  exit 1
fi

caught=0
survived=0
for fault in "${faults[@]}"; do
  name=$(basename "$fault" .patch)
  if ! git apply "$fault" 2>/dev/null; then
    echo "STALE     $name (no longer applies to the code: write it again)"
    survived=$((survived + 1))
    continue
  fi
  if ! build; then
    echo "BROKEN    $name (the code does not build with it: write it again)"
    survived=$((survived + 1))
  elif tests_fail; then
    echo "caught    $name"
    caught=$((caught + 1))
  else
    echo "SURVIVED  $name: $(sed -n 's/^Fault: //p' "$fault")"
    survived=$((survived + 1))
  fi
  git apply -R "$fault"
done
build
echo "$caught caught, $survived survived"
[ "$survived" -eq 0 ]
