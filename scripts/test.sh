#!/bin/bash
# Installs what the tests need (Debian packages), then builds and tests every configuration with CTest:
# the Linux build (the format check among its tests), the same as if Linux's own calls were missing, under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz target, and the Windows build under Wine with
# its zip package and its installer.
# Ends with one line, CTest's own counts summed over the presets: "N passed, N failed, N skipped" (every
# case that skipped itself is listed above it with its reason, the cases inside a suite's run too, and what
# each failed case said).
set -u
cd "$(dirname "$0")/.."
started=$SECONDS
# The seconds since the start, for the log's lines of where the time went.
elapsed() { echo "$((SECONDS - started)) s"; }

packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev googletest valgrind clang-format git
          g++-mingw-w64-x86-64 wine wine64 xvfb xdotool imagemagick tmux strace unzip locales nsis
          exfat-fuse exfatprogs fusefat dosfstools acl attr util-linux groff-base procps
          libxxhash-dev unicode-data)
bash scripts/install_packages.sh "${packages[@]}" || { echo "0 passed, 1 failed, 0 skipped"; exit 1; }
# Wine takes its ANSI code page from LANG: these give 932, 936 and 950 for the code-page runs.
bash scripts/generate_locales.sh ja_JP zh_CN zh_TW || { echo "0 passed, 1 failed, 0 skipped"; exit 1; }

# Wine gets a fresh prefix of its own, and one server that stays up for all the Windows tests that share it.
wine_folder=$(mktemp -d)
export WINEPREFIX="$wine_folder/prefix" WINEDEBUG=-all
# Each preset's CTest results, as JUnit.
results=$(mktemp -d)
source tests/support/checks.sh
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$wine_folder" "$results"' EXIT

# Configures and builds one preset, quietly; says so where it fails. A preset that does not configure or
# build has no results of CTest's, and counts as one failed.
build_configuration() {
  local preset=$1 began=$SECONDS
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$(nproc)" >/dev/null; then
    echo "== $preset: configure or build failed"
    cmake --build --preset "$preset" 2>&1 | grep -E -A5 'error' | head -40
    echo '<testsuite tests="1" failures="1" skipped="0">' >"$results/$preset.xml"
  fi
  echo "== $preset: built in $((SECONDS - began)) s"
}
# Tests one built preset: its lines of note, and every case that skipped itself with its reason.
test_configuration() {
  local preset=$1 began=$SECONDS
  echo "== $preset"
  [ -f "$results/$preset.xml" ] && return  # it did not build
  ctest --preset "$preset" --output-junit "$results/$preset.xml" 2>&1 |
    grep -E '(\*\*\*|tests passed|Test +#[0-9]+: (e2e\.valgrind|e2e\.wine|wine\.|package\.|fuzz))'
  awk -f scripts/skipped_cases.awk "build/$preset/Testing/Temporary/LastTest.log"
  awk -f scripts/failed_cases.awk "build/$preset/Testing/Temporary/LastTest.log"
  echo "== $preset: tested in $((SECONDS - began)) s"
}

# One count of a preset's JUnit summary: tests, failures or skipped.
junit_count() {
  sed -n '/<testsuite/,/>/p' "$1" | head -n 20 | tr '\n\t' '  ' | grep -o -m 1 '<testsuite [^>]*' |
    grep -o " $2=\"[0-9]*\"" | grep -o '[0-9]*'
}

presets=(default plain-posix sanitize fuzz windows)
# The presets share nothing while they build and test (each has its folder, its scratch folders are
# fresh temporary ones, the Windows tests have their Wine prefixes, the file-system test takes a lock of
# the machine's), so all of them build side by side, then test side by side, each into a log of its own
# that is printed whole, in this order, once all are done.
logs=$(mktemp -d)
echo "== packages and locales ready at $(elapsed)"
# Wine's prefix boots once while they build: the Windows tests' shared prefix and each of those that need
# a fresh one are copies of it.
export ONE_WINE_TEMPLATE="$wine_folder/template"
make_wine_template "$ONE_WINE_TEMPLATE" >/dev/null 2>&1 &
for preset in "${presets[@]}"; do build_configuration "$preset" >"$logs/$preset.build" 2>&1 & done
wait
start_wine_prefix
echo "== all built, and Wine's prefix booted, at $(elapsed)"
for preset in "${presets[@]}"; do test_configuration "$preset" >"$logs/$preset.log" 2>&1 & done
wait
echo "== all tested at $(elapsed)"
for preset in "${presets[@]}"; do cat "$logs/$preset.build" "$logs/$preset.log"; done
rm -rf "$logs"

passed=0 failed=0 skipped=0
for summary in "$results"/*.xml; do
  tests=$(junit_count "$summary" tests)
  failures=$(junit_count "$summary" failures)
  skips=$(junit_count "$summary" skipped)
  [ -n "$tests" ] || { echo "== $(basename "$summary" .xml): no CTest results"; tests=1 failures=1 skips=0; }
  passed=$((passed + tests - ${failures:-0} - ${skips:-0}))
  failed=$((failed + ${failures:-0}))
  skipped=$((skipped + ${skips:-0}))
done
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
