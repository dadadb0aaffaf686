# Reads CTest's Testing/Temporary/LastTest.log and tells, for the final count, what CTest's own summary
# cannot: which cases skipped themselves and why, and how many cases a CTest test that runs a whole
# GoogleTest suite (the valgrind and Wine runs) holds. Prints
#   skip TEST [CASE]: REASON      for every skipped case (CASE where the test runs a whole suite)
#   suite TEST CASES SKIPPED FAILED RESULT   for every CTest test that ran more than one case
/^[0-9]+\/[0-9]+ Test: / {
  flush()
  test = $0
  sub(/^[0-9]+\/[0-9]+ Test: /, "", test)
  cases = 0; skipped = 0; failed = 0; reason = ""; waiting = 0; result = "failed"
  next
}
/^Test Passed\.$/ { result = "passed"; next }
/^\[ RUN      \] / { ++cases; reason = ""; waiting = 0; next }
/: Skipped$/ { waiting = 1; next }
waiting == 1 { reason = $0; waiting = 0; next }
/^\[  SKIPPED \] [^ ]+ \(/ {
  ++skipped
  where = substr(test, length(test) - length($4) + 1) == $4 ? test : test " " $4  # a discovered case is its test
  printf "skip %s: %s\n", where, reason == "" ? "(no reason given)" : reason
  next
}
/^\[  FAILED  \] [^ ]+ \(/ { ++failed; next }
function flush() {
  if (test != "" && cases > 1) printf "suite %s %d %d %d %s\n", test, cases, skipped, failed, result
  test = ""
}
END { flush() }
