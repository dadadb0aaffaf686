#!/bin/bash
# Installs what the tests need (Debian packages), checks the format, then builds and tests every
# configuration: the Linux build, the same as if Linux's own calls were missing, under AddressSanitizer
# and UndefinedBehaviorSanitizer, the fuzz target, and the Windows build under Wine with its zip package
# and its installer.
# Ends with one line: "N passed, N failed, N skipped" (every skipped case is listed above it with its
# reason; a CTest test that runs a whole suite counts as its cases).
set -u
cd "$(dirname "$0")/.."

packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev googletest valgrind clang-format git
          g++-mingw-w64-x86-64 wine wine64 xvfb xdotool imagemagick tmux strace unzip locales nsis)
bash scripts/install_packages.sh "${packages[@]}" || { echo "0 passed, 1 failed, 0 skipped"; exit 1; }
# Wine takes its ANSI code page from LANG: these give 932, 936 and 950 for the code-page runs.
bash scripts/generate_locales.sh ja_JP zh_CN zh_TW || { echo "0 passed, 1 failed, 0 skipped"; exit 1; }

# Wine gets a fresh prefix of its own, and one server that stays up for all the Windows tests.
wine_folder=$(mktemp -d)
export WINEPREFIX="$wine_folder/prefix" WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$wine_folder"' EXIT

passed=0
failed=0
skipped=0
# Shows every skipped case with its reason, and counts a CTest test that runs a whole suite (valgrind,
# Wine) by its cases, so that the cases that skip themselves inside it are counted as skipped.
count_cases_inside() {
  local counts
  counts=$(awk -f scripts/test_counts.awk "$1" 2>/dev/null)
  sed -n 's/^skip /   skipped: /p' <<<"$counts"
  local kind name cases skipped_cases failed_cases result
  while read -r kind name cases skipped_cases failed_cases result; do
    [ "$kind" = suite ] || continue
    skipped=$((skipped + skipped_cases))
    if [ "$result" = passed ]; then
      passed=$((passed + cases - skipped_cases - 1))  # it was counted as one passed test
    else
      [ "$failed_cases" -gt 0 ] || failed_cases=1
      failed=$((failed + failed_cases - 1))  # it was counted as one failed test
      passed=$((passed + cases - skipped_cases - failed_cases))
    fi
  done <<<"$counts"
}

# Runs one configuration's configure, build and tests, and adds its CTest counts to the totals.
run_configuration() {
  local preset=$1
  shift
  echo "== $preset"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$(nproc)" >/dev/null; then
    echo "== $preset: configure or build failed"
    cmake --build --preset "$preset" 2>&1 | grep -E -A5 'error' | head -40
    failed=$((failed + 1))
    return
  fi
  local log
  log=$(mktemp)
  ctest --preset "$preset" "$@" 2>&1 | tee "$log" | grep -E '(Failed|\*\*\*|tests passed|Passed .* sec.*(valgrind|wine|fuzz))'
  local summary
  summary=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    echo "== $preset: no test summary"
    failed=$((failed + 1))
  else
    local failed_here total_here skipped_here
    failed_here=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    total_here=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
    skipped_here=$(grep -c -E '^[[:space:]]+[0-9]+ - .*\(Skipped\)$' "$log")  # CTest counts these as passed
    passed=$((passed + total_here - failed_here - skipped_here))
    failed=$((failed + failed_here))
    skipped=$((skipped + skipped_here))
    count_cases_inside "build/$preset/Testing/Temporary/LastTest.log"
  fi
  rm -f "$log"
}

# Every tracked C and C++ file is formatted as .clang-format says.
echo "== format"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
else
  mapfile -t sources < <(find src tests fuzz bench tools -name '*.c' -o -name '*.cpp' -o -name '*.h')
fi
if clang-format --dry-run --Werror "${sources[@]}"; then
  passed=$((passed + 1))
else
  echo "== format: the files above are not formatted (clang-format -i FILE)"
  failed=$((failed + 1))
fi

run_configuration default
run_configuration plain-posix
run_configuration sanitize
run_configuration fuzz

# The prefix's own processes start here, with their output nowhere: started by a test's first program,
# they would hold that test's output pipe open, and CTest would wait for it for ever.
wineboot --init >/dev/null 2>&1
wineserver -p
run_configuration windows
echo "== windows package"
# Both programs, stripped of their debug sections, how to use them (with CR LF line ends) and the license.
zip_holds() { unzip -l build/windows/one-extract-*-windows-x64.zip | awk '{print $NF}' | grep -qx "$1"; }
zip_folder=$(mktemp -d)
zip_is_lean() {
  unzip -q -o build/windows/one-extract-*-windows-x64.zip -d "$zip_folder" &&
    ! x86_64-w64-mingw32-objdump -h "$zip_folder/bin/one_extract.exe" "$zip_folder/bin/one_pack.exe" | grep -q debug &&
    [ "$(grep -c $'\r$' "$zip_folder/README-Windows.txt")" -eq "$(wc -l <"$zip_folder/README-Windows.txt")" ]
}
if (cd build/windows && cpack -G ZIP >/dev/null) && ls build/windows/one-extract-*-windows-x64.zip &&
  zip_holds bin/one_extract.exe && zip_holds bin/one_pack.exe && zip_holds README-Windows.txt && zip_holds LICENSE &&
  zip_is_lean; then
  passed=$((passed + 1))
else
  echo "== the Windows zip could not be built, lacks a file it must hold, or holds unstripped programs"
  failed=$((failed + 1))
fi

rm -rf "$zip_folder"

echo "== windows installer"
# Built beside the zip, then installed, used through its verbs and uninstalled under Wine in a prefix of
# its own.
if (cd build/windows && cpack -G NSIS >/dev/null) && ls build/windows/one-extract-*-windows-x64-setup.exe &&
  bash tests/wine/installer_test.sh build/windows; then
  passed=$((passed + 1))
else
  echo "== the Windows installer could not be built, or failed under Wine"
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
