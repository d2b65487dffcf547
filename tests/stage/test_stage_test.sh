#!/bin/bash
# scripts/test-stage on small logs of CTest and of a build: the stage line
# counts what passed, was skipped (and why) and failed, and below a failed
# step only what failed is shown.
#   test_stage_test.sh TEST_STAGE FIXTURES WORK CASE
set -u
stage=$1
fixtures=$2
work=$3
case_name=$4

rm -rf "$work"
mkdir -p "$work/project/Testing/Temporary" "$work/logs"
# A step that prints a fixture as CTest would, in a project of its own.
printing() {
  printf 'sed "s|@PROJECT@|%s|" %q; exit %d' "$work/project" "$fixtures/$1" "$2"
}
# The stage's output, the seconds it took written as N.
run_stage() {
  "$stage" Linux "$work/logs" "$@" >"$work/out" 2>&1
  status=$?
  sed -i -E 's/(ok in|FAILED after) [0-9]+s/\1 Ns/' "$work/out"
}
expect() {
  if ! printf '%s\n' "$1" | cmp -s - "$work/out"; then
    echo "FAIL ($case_name): the stage printed"
    cat "$work/out"
    echo "--- instead of"
    printf '%s\n' "$1"
    exit 1
  fi
}
expect_status() {
  [ "$status" -eq "$1" ] || { echo "FAIL ($case_name): status $status, not $1"; exit 1; }
}
logs=$work/logs

case $case_name in
  ok)
    cp "$fixtures/LastTest-ok.log" "$work/project/Testing/Temporary/LastTest.log"
    run_stage configure "echo -- Configuring done" tests "$(printing tests-ok.log 0)"
    expect_status 0
    # A skipped test is no passed one; the test whose name holds "Failed" passed.
    expect "Linux: ok in Ns, 2 passed, 2 skipped (no real K1 dumps in /x/shared/testdata/k1), 0 failed (logs in $logs)"
    ;;
  ok_without_reasons)
    # No LastTest.log to tell why: the count alone.
    run_stage tests "$(printing tests-ok.log 0)"
    expect_status 0
    expect "Linux: ok in Ns, 2 passed, 2 skipped, 0 failed (logs in $logs)"
    ;;
  failed)
    cp "$fixtures/LastTest-failed.log" "$work/project/Testing/Temporary/LastTest.log"
    run_stage tests "$(printing tests-failed.log 8)" never "echo not reached"
    expect_status 8
    # Only the failed tests: neither the skipped ones nor the passing one
    # whose name holds "Failed".
    expect "Linux: tests FAILED after Ns, 1 passed, 2 skipped (1 no man here (make test installs man-db); 1 no bash-completion (make test installs it)), 2 failed (status 8; the whole log: $logs/tests.log)
3/5 Test #3: TwoK1s.TwoBackupsIntoOneFolderAtOnceLeaveOneOfThemWhole ...........***Failed    1.03 sec
Running main() from ./googletest/src/gtest_main.cc
/x/tests/tools/backup_files_test.cpp:185: Failure
Value of: whichIn(\"bk\")
[  FAILED  ] TwoK1s.TwoBackupsIntoOneFolderAtOnceLeaveOneOfThemWhole (1026 ms)

5/5 Test #5: windows.same_as_linux.build .......................................***Timeout 120.02 sec
step 1 of 9
step 2 of 9

The following tests FAILED:
	  3 - TwoK1s.TwoBackupsIntoOneFolderAtOnceLeaveOneOfThemWhole (Failed)
	  5 - windows.same_as_linux.build (Timeout)"
    [ ! -e "$logs/never.log" ] || { echo "FAIL ($case_name): a step ran after the failed one"; exit 1; }
    ;;
  build_failed)
    run_stage configure "echo -- Configuring done" build "$(printing build-failed.log 2)"
    expect_status 2
    expect "Linux: build FAILED after Ns (status 2; the whole log: $logs/build.log)
/x/src/k1/sysex.cpp:12:3: error: 'frobnicate' was not declared in this scope
   12 |   frobnicate();
      |   ^~~~~~~~~~
gmake[2]: *** [src/k1/CMakeFiles/vorquill_k1.dir/build.make:76: sysex.cpp.o] Error 1"
    ;;
  *)
    echo "FAIL: no case $case_name"
    exit 1
    ;;
esac
echo "$case_name: as expected"
