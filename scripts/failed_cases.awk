# Reads CTest's Testing/Temporary/LastTest.log and prints what every failed case said, the cases inside a
# CTest test that runs a whole suite too: from its "[ RUN ]" line to its "[ FAILED ]" line, at most 60
# lines of each, so that a failure CI saw once can be read from its log.
/^[0-9]+\/[0-9]+ Test: / {
  test = $0
  sub(/^[0-9]+\/[0-9]+ Test: /, "", test)
  running = 0
  next
}
/^\[ RUN      \] / { running = 1; count = 0; delete lines }
running == 1 && count < 60 { lines[++count] = $0 }
/^\[       OK \] |^\[  SKIPPED \] / { running = 0 }
/^\[  FAILED  \] / && running == 1 {
  printf "   failed in %s:\n", test
  for (line = 1; line <= count; ++line) printf "      %s\n", lines[line]
  running = 0
}
