# Reads CTest's Testing/Temporary/LastTest.log and lists every case that skipped itself, with its reason,
# the cases inside a CTest test that runs a whole suite (the valgrind run, a Wine suite) too:
#   skipped: TEST [CASE]: REASON
# It lists; it counts nothing. The counts are CTest's own.
/^[0-9]+\/[0-9]+ Test: / {
  test = $0
  sub(/^[0-9]+\/[0-9]+ Test: /, "", test)
  sub(/  # GetParam\(\) = .*/, "", test)  # a row of a table: its name says it
  reason = ""; waiting = 0
  next
}
/^\[ RUN      \] / { reason = ""; waiting = 0; next }
/: Skipped$/ { waiting = 1; next }
waiting == 1 { reason = $0; waiting = 0; next }
/^\[  SKIPPED \] [^ ]+ \(/ {
  where = substr(test, length(test) - length($4) + 1) == $4 ? test : test " " $4  # a discovered case is its test
  printf "   skipped: %s: %s\n", where, reason == "" ? "(no reason given)" : reason
}
