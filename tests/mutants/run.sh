#!/bin/bash
# The mutation check: puts each fault into a copy of the sources, builds incrementally and runs the tests.
# Every fault must make a test fail.
#   bash tests/mutants/run.sh [FAULT.patch ...]            faults/ against the default and plain-posix
#                                                           presets' tests (valgrind last)
#   bash tests/mutants/run.sh --windows [FAULT.patch ...]  faults-windows/ against the Windows preset's
#                                                           tests under Wine (its runner is the default build)
# With no faults named, each of the first two modes also runs the other list's faults in code both builds
# compile, but those whose "Seen only by:" line names the other build (and says why). Faults named by path
# with no mode run in their list's mode, and those in code both builds compile in the other one too
# (but as "Seen only by:" says); --modes default,windows runs each named fault in the modes listed.
#   bash tests/mutants/run.sh --installer [FAULT.patch ...] faults-installer/ against the zip's test and the installer's
#                                                           under Wine (the zip and the installer are built
#                                                           in the build step, so a template that does not
#                                                           compile is BROKEN, not caught)
# Prints a line as each fault starts, then its verdict: "caught" with the first test that failed and the
# cases that failed in it (GoogleTest's [  FAILED  ] lines, a Wine suite's and a valgrind shard's
# included), or "SURVIVED" (or "STALE" or "BROKEN" when the fault no longer applies to the code or no
# longer builds, counted as survived), or "COULD NOT RUN" where the disk was too full to judge it; and
# last "N caught, N survived, N unconfirmed, N not run". A catch is confirmed: the test that caught it is
# run again alone with the fault in, where it must fail, and once more without it, where it must pass; a
# catch that does not repeat so is "UNCONFIRMED", not counted as caught. The exit status is 0 only when
# every fault was caught. A catch counts only by a test that
# passed on the unchanged sources in this run: they are tested first, and the run stops if any fails.
# The run stops too where a fault cannot be taken out again, or the copy no longer holds the unchanged
# sources afterwards. Failed cases keep no scratch folder here (ONE_DROP_SCRATCH).
# MUTANTS_JOBS bounds the jobs of every stage, each build and each test run, the Windows suites' and the
# valgrind shards' too (all cores by default; the tests' presets run at most 4 at a time); MUTANTS_FREE_MIB
# the free space each fault needs on the copy's disk (2048 by default). The Wine server folders of the
# run's prefixes and the tests' temporary files are removed with the copy.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
preset=default
faultFolder=faults
installer=false
modes=""
if [ "${1:-}" = "--modes" ]; then
  modes=${2:-}
  shift 2
fi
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
# Whether a fault touches code both builds compile: a source of src/ that names no one platform.
touches_shared_code() {
  local file
  for file in $(sed -n 's|^+++ b/||p' "$1"); do
    case "$file" in
      src/*_posix.* | src/*_windows.* | src/platform/engine/windows_paths.*) ;;
      src/*) return 0 ;;
    esac
  done
  return 1
}
# A fault in shared code runs in both modes, unless its patch says which build alone can see it and
# why ("Seen only by: the Linux build, as ...").
seen_here_too() {
  touches_shared_code "$1" || return 1
  local seenOnly
  seenOnly=$(sed -n 's/^Seen only by: //p' "$1")
  [ -z "$seenOnly" ] && return 0
  case "$faultFolder:$seenOnly" in
    faults:*Windows*) return 1 ;;
    faults-windows:*Linux*) return 1 ;;
  esac
  return 0
}
faults=("$@")
# The modes a fault named by path runs in: its list's, and the other build's where it is in code both
# compile and its patch does not say that build cannot see it.
modes_of() {
  local fault=$1 own=default other=windows
  case "$fault" in
    *faults-installer/*) echo installer; return ;;
    *faults-windows/*) own=windows other=default ;;
  esac
  echo "$own"
  local seenOnly
  seenOnly=$(sed -n 's/^Seen only by: //p' "$fault")
  touches_shared_code "$fault" || return
  case "$other:$seenOnly" in
    default:*Windows* | windows:*Linux*) return ;;
  esac
  echo "$other"
}
# Faults named with no mode (or with --modes): each mode's run of its own, one after the other.
if [ -z "${MUTANTS_ONE_MODE:-}" ] && [ ${#faults[@]} -gt 0 ] && { [ -n "$modes" ] || [ "$preset$installer" = defaultfalse ]; }; then
  status=0
  for mode in default windows installer; do
    chosen=()
    for fault in "${faults[@]}"; do
      if [ -n "$modes" ]; then
        [[ ",$modes," == *",$mode,"* ]] && chosen+=("$fault")
      else
        modes_of "$fault" | grep -qx "$mode" && chosen+=("$fault")
      fi
    done
    [ ${#chosen[@]} -gt 0 ] || continue
    flag=()
    [ "$mode" = default ] || flag=("--$mode")
    echo "== $mode: ${#chosen[@]} faults"
    MUTANTS_ONE_MODE=1 bash "$0" "${flag[@]}" "${chosen[@]}" || status=1
  done
  exit "$status"
fi
if [ ${#faults[@]} -eq 0 ]; then
  faults=("$here/$faultFolder"/*.patch)
  otherFolder=""
  [ "$faultFolder" = faults ] && otherFolder=faults-windows
  [ "$faultFolder" = faults-windows ] && otherFolder=faults
  if [ -n "$otherFolder" ]; then
    for fault in "$here/$otherFolder"/*.patch; do
      seen_here_too "$fault" && faults+=("$fault")
    done
  fi
fi

copy=$(mktemp -d)
# The run's temporary files go inside the copy, a folder like /tmp (sticky, open to all): the scratch
# folders, the tests' Wine prefixes and the folders Wine's servers keep for them, which outlive their
# prefixes, all go with it.
# The copy may be entered by all, as /tmp may: the tests of shared folders run as another user there.
chmod 755 "$copy"
export TMPDIR="$copy/tmp"
mkdir -m 1777 "$TMPDIR"
cleanup() {
  [ "$preset" = windows ] && wineserver -k >/dev/null 2>&1
  rm -rf "$copy"
}
trap cleanup EXIT
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy")
cd "$copy"
export ONE_DROP_SCRATCH=1
# What the copy's sources are, to tell that each fault was taken out again.
fingerprint() {
  find . \( -path ./build -o -path ./wine-prefix -o -path ./tmp \) -prune -o -type f -print0 | sort -z | xargs -0 sha1sum |
    sha1sum
}
unchanged=$(fingerprint)
free_mib() { df --output=avail -BM . | tail -n 1 | tr -dc '0-9'; }

if [ "$preset" = windows ]; then
  # A prefix of its own, and one server that stays up for every run.
  export WINEPREFIX="$copy/wine-prefix" WINEDEBUG=-all
  source "$copy/tests/support/checks.sh"
  start_wine_prefix
fi

jobs=${MUTANTS_JOBS:-$(nproc)}
# The tests' own presets run at most 4 at a time; never more than MUTANTS_JOBS.
test_jobs=$((jobs < 4 ? jobs : 4))
presets=("$preset")
[ "$preset" = default ] && presets=(default plain-posix)
build() {
  local each
  for each in "${presets[@]}"; do
    cmake --build --preset "$each" -j "$jobs" >/dev/null 2>&1 || return 1
  done
  if [ "$installer" = true ]; then
    (cd build/windows && cpack -G ZIP && cpack -G NSIS) >/dev/null 2>&1 || return 1
  fi
}
# The last test run's whole output, on disk, as a failing test may print a great deal; in build/, which
# the fingerprint leaves out.
output_log="$copy/build/mutants-test-output.log"
mkdir -p "$copy/build"
# The first test that failed, from CTest's output, with the GoogleTest cases that failed in it (a Wine
# suite is one test of many cases).
first_failed_test() {
  local test cases
  test=$(sed -n -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*(Failed|Timeout|Exception|Not Run).*/\1/p' "$output_log" |
    head -n 1)
  cases=$(sed -n -E 's/^\[  FAILED  \] ([A-Za-z][^ ,]*).*/\1/p' "$output_log" | sort -u | head -n 5 | paste -sd ' ')
  echo "$test${cases:+: $cases}"
}
# Whether a test fails; sets caught_by to the first that did, and caught_preset and caught_test to run it
# again. The quick tests first, the valgrind run only for a fault that they miss, as it takes the longest.
tests_fail() {
  caught_by=""
  caught_preset=""
  caught_test=""
  local each
  if [ "$installer" = true ]; then
    for each in zip_test.sh installer_test.sh; do
      bash "tests/wine/$each" build/windows >"$output_log" 2>&1 && continue
      caught_by="$each: $(grep -m 1 '^FAIL' "$output_log")"
      caught_test=$each
      return 0
    done
    return 1
  fi
  for each in "${presets[@]}"; do
    # Not the format check (a fault's lines need not be formatted) nor the packages (the installer's own mode).
    ctest --preset "$each" -E '(valgrind|^format\.|^package\.)' --stop-on-failure --output-on-failure \
      -j "$([ "$each" = windows ] && echo "$test_jobs" || echo "$jobs")" >"$output_log" 2>&1 && continue
    caught_by="$each: $(first_failed_test)"
    caught_preset=$each
    caught_test=$(first_failed_test | sed 's/:.*//')
    return 0
  done
  [ "$preset" = default ] || return 1
  ctest --preset default -R valgrind --output-on-failure -j "$test_jobs" >"$output_log" 2>&1 && return 1
  caught_by="default: $(first_failed_test)"
  caught_preset=default
  caught_test=$(first_failed_test | sed 's/:.*//')
  return 0
}

# Whether the test that caught the fault fails once more, run alone.
caught_test_fails() {
  if [ "$installer" = true ]; then
    ! bash "tests/wine/$caught_test" build/windows >"$output_log" 2>&1
    return
  fi
  [ -n "$caught_test" ] || return 1
  local pattern
  # A parameterized case's CTest name goes on after a space ("  # GetParam() = ...").
  pattern="^$(sed 's/[][\.*^$()+?{}|]/\\&/g' <<<"$caught_test")( |\$)"
  ! ctest --preset "$caught_preset" -R "$pattern" --output-on-failure >"$output_log" 2>&1
}

configure() {
  [ "$preset" = default ] || { cmake --preset default && cmake --build --preset default -j "$jobs"; } || return 1
  local each
  for each in "${presets[@]}"; do
    cmake --preset "$each" || return 1
  done
  build
}
configure >/dev/null 2>&1 || { echo "mutants: the unchanged sources do not build"; exit 1; }
if tests_fail; then
  # The whole output, to read why: a test that fails only now and then is a fault of its own.
  # The copy goes when the run ends: the output is kept beside the sources the run was started from.
  mkdir -p "$root/build"
  cp "$output_log" "$root/build/mutants-unchanged.log"
  echo "mutants: the unchanged sources fail their tests ($caught_by); their output is in $root/build/mutants-unchanged.log"
  exit 1
fi

caught=0
survived=0
unconfirmed=0
not_run=0
needed_mib=${MUTANTS_FREE_MIB:-2048}
for fault in "${faults[@]}"; do
  name=$(basename "$fault" .patch)
  echo "starting  $name ($(date +%H:%M:%S))"
  if [ "$(free_mib)" -lt "$needed_mib" ]; then
    echo "COULD NOT RUN $name (only $(free_mib) MiB free on the disk)"
    not_run=$((not_run + 1))
    continue
  fi
  if ! git apply --check "$fault" 2>/dev/null; then
    echo "STALE     $name (no longer applies to the code: write it again)"
    survived=$((survived + 1))
    continue
  fi
  if ! git apply "$fault" 2>/dev/null; then
    echo "COULD NOT RUN $name (the fault could not be written into the copy)"
    not_run=$((not_run + 1))
  elif ! build; then
    if [ "$(free_mib)" -lt "$needed_mib" ]; then
      echo "COULD NOT RUN $name (the disk filled during its build)"
      not_run=$((not_run + 1))
    else
      echo "BROKEN    $name (the code does not build with it: write it again)"
      survived=$((survived + 1))
    fi
  elif tests_fail; then
    confirmed=false
    if caught_test_fails; then
      git apply -R "$fault" 2>/dev/null
      build && ! caught_test_fails && confirmed=true
      git apply "$fault" 2>/dev/null
    fi
    if [ "$confirmed" = true ]; then
      echo "caught    $name (by $caught_by)"
      caught=$((caught + 1))
    else
      echo "UNCONFIRMED $name (by $caught_by, which did not fail again alone with it, or failed without it)"
      unconfirmed=$((unconfirmed + 1))
    fi
  else
    echo "SURVIVED  $name: $(sed -n 's/^Fault: //p' "$fault")"
    survived=$((survived + 1))
  fi
  git apply -R "$fault" 2>/dev/null
  if [ "$(fingerprint)" != "$unchanged" ]; then
    echo "mutants: $name could not be taken out again: the copy no longer holds the unchanged sources; stopped"
    exit 2
  fi
done
build
echo "$caught caught, $survived survived, $unconfirmed unconfirmed, $not_run not run"
[ "$survived" -eq 0 ] && [ "$unconfirmed" -eq 0 ] && [ "$not_run" -eq 0 ]
