# Reads CTest's Testing/Temporary/LastTest.log and prints what every failed case said, so that a failure
# CI saw once can be read from its log:
# - a case inside a CTest test that runs a whole suite: from its "[ RUN ]" line to its "[ FAILED ]" line,
#   at most 60 lines of each;
# - any other failed test (a script, or a suite that ended without a failed case): its "FAIL:" lines, at
#   most 30, its last 12 lines of output, where a stop or a hang shows, and its time, which tells a
#   timeout.
/^[0-9]+\/[0-9]+ Test: / {
  test = $0
  sub(/^[0-9]+\/[0-9]+ Test: /, "", test)
  running = 0
  caseShown = 0
  output = 0
  failCount = 0
  outputCount = 0
  next
}
/^Output:$/ { output = 1; next }
output == 1 && /^<end of output>$/ { output = 0; next }
output == 1 && outputCount == 0 && /^-+$/ { next }
output == 1 {
  if (/^FAIL: / && failCount < 30) failLines[++failCount] = $0
  lastLines[++outputCount % 12] = $0
}
/^\[ RUN      \] / { running = 1; count = 0; delete lines }
running == 1 && count < 60 { lines[++count] = $0 }
/^\[       OK \] |^\[  SKIPPED \] / { running = 0 }
/^\[  FAILED  \] / && running == 1 {
  printf "   failed in %s:\n", test
  for (line = 1; line <= count; ++line) printf "      %s\n", lines[line]
  running = 0
  caseShown = 1
}
/^Test time = / { testTime = $0 }
/^Test Failed\.$/ && caseShown == 0 {
  printf "   failed: %s (%s)\n", test, testTime
  for (line = 1; line <= failCount; ++line) printf "      %s\n", failLines[line]
  printf "    its last lines:\n"
  first = outputCount > 12 ? outputCount - 11 : 1
  for (line = first; line <= outputCount; ++line) printf "      %s\n", lastLines[line % 12]
}
