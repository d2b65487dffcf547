#!/bin/bash
# scripts/wine-run against a wine that fails as the real one now and then
# does: a program that fails having written nothing is started again, with a
# note, three times at most; one that fails with words, or succeeds, is not.
#   wine_run_test.sh WINE_RUN WORK CASE
set -u
wine_run=$1
work=$2
case_name=$3

rm -rf "$work"
mkdir -p "$work/bin" "$work/prefix/drive_c/windows/system32"
touch "$work/prefix/.made"

# wine, wineboot and wineserver that log each start in calls, and answer
# the Nth start of wine or wineboot as line N of plan says:
# STATUS|STANDARD OUTPUT|STANDARD ERROR (a missing line: status 0, silent).
for program in wine wineboot wineserver; do
  cat >"$work/bin/$program" <<EOF
#!/bin/sh
echo "$program \$*" >>"$work/calls"
[ "$program" = wineserver ] && exit 0
n=\$(( \$(cat "$work/count" 2>/dev/null || echo 0) + 1 ))
echo \$n >"$work/count"
IFS='|' read -r status out err <<PLAN
\$(sed -n "\${n}p" "$work/plan")
PLAN
[ -z "\$out" ] || echo "\$out"
[ -z "\$err" ] || echo "\$err" >&2
# As wine starting explorer.exe for a program: a process that outlives it
# and holds its outputs open.
[ -z "\${FAKE_HOLDER:-}" ] || { sleep 300 & echo \$! >"\$FAKE_HOLDER"; }
[ -z "\${FAKE_CAT:-}" ] || cat
exit \${status:-0}
EOF
  chmod +x "$work/bin/$program"
done
export PATH="$work/bin:$PATH"
unset WINE_RUN_NOTES

fail() {
  echo "FAIL ($case_name): $1"
  echo "--- calls:"
  cat "$work/calls" 2>/dev/null
  echo "--- stdout:"
  cat "$work/out" 2>/dev/null
  echo "--- stderr:"
  cat "$work/err" 2>/dev/null
  exit 1
}
# Runs wine-run with ARGS after writing the plan (one line an argument).
run() {
  plan=$1
  shift
  printf '%b' "$plan" >"$work/plan"
  rm -f "$work/calls" "$work/count"
  status=0
  "$wine_run" "$work/prefix" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
}
expect() {  # STATUS STDOUT STDERR CALLS (the starts of wine and wineboot, their names)
  [ "$status" -eq "$1" ] || fail "status $status, not $1"
  [ "$(cat "$work/out")" = "$2" ] || fail "standard output is not: $2"
  [ "$(cat "$work/err")" = "$3" ] || fail "standard error is not: $3"
  [ "$(grep -v '^wineserver' "$work/calls" | cut -d' ' -f1-2 | tr '\n' ' ')" = "$4" ] ||
    fail "the starts were not: $4"
}
again() {  # the note for PROGRAM that ended with STATUS silently
  echo "wine-run: $1 ended with status $2 having written nothing, as a program that wine could not start does; starting it again"
}

case $case_name in
  test_silent_once)
    run '1||\n0|hello|\n' --test prog.exe --flag
    expect 0 "hello" "$(again prog.exe 1)" "wine prog.exe wine prog.exe "
    grep -q '^wine prog.exe --flag$' "$work/calls" || fail "the arguments did not reach the program"
    ;;
  test_words_are_no_retry)
    # Words on either output mean the program ran: its failure is its own.
    run '3||boom\n' --test prog.exe
    expect 3 "" "boom" "wine prog.exe "
    run '4|half a line|\n' --test prog.exe
    expect 4 "half a line" "" "wine prog.exe "
    ;;
  test_silent_three_times)
    run '5||\n5||\n5||\n0|never reached|\n' --test prog.exe
    expect 5 "" "$(again prog.exe 5)
$(again prog.exe 5)" "wine prog.exe wine prog.exe wine prog.exe "
    ;;
  test_silent_success_is_success)
    run '0||\n' --test prog.exe
    expect 0 "" "" "wine prog.exe "
    ;;
  test_notes_to_a_file)
    export WINE_RUN_NOTES=$work/notes
    run '1||\n0|hello|\n' --test prog.exe
    expect 0 "hello" "" "wine prog.exe wine prog.exe "
    [ "$(cat "$work/notes")" = "$(again prog.exe 1)" ] || fail "the note is not in WINE_RUN_NOTES"
    ;;
  test_output_held_by_what_it_started)
    # The run ends with the program, its outputs whole, while what the
    # program started still holds them open.
    export FAKE_HOLDER=$work/holder
    run '3|all of it|and this\n' --test prog.exe
    holder=$(cat "$work/holder")
    alive=no
    kill -0 "$holder" 2>/dev/null && alive=yes
    kill "$holder" 2>/dev/null
    [ $alive = yes ] || fail "the holder had ended before the run did"
    expect 3 "all of it" "and this" "wine prog.exe "
    ;;
  test_input_is_the_programs)
    export FAKE_CAT=1
    printf '0||\n' >"$work/plan"
    rm -f "$work/calls" "$work/count"
    status=0
    printf 'typed\n' | "$wine_run" "$work/prefix" --test prog.exe >"$work/out" 2>"$work/err" || status=$?
    expect 0 "typed" "" "wine prog.exe "
    ;;
  server_start)
    run '1||\n0||\n' --start-server
    expect 0 "" "$(again wineboot 1)" "wineboot  wineboot  "
    grep -q '^wineserver --persistent=60$' "$work/calls" || fail "no persistent server"
    run '2||cannot load kernel32\n' --start-server 30
    expect 1 "" "wine-run: wineboot failed with status 2: cannot load kernel32" "wineboot  "
    grep -q '^wineserver --persistent=30$' "$work/calls" || fail "the server's time was not passed on"
    ;;
  driver_setting)
    echo driver >"$work/k1test.drv"
    reads='    Audio    REG_SZ    k1test'
    # reg add ends silently once; the second attempt, on a server started
    # again, is set and read back.
    run "1||\n0|done|\n0|$reads|\n" --install-driver "$work/k1test.drv" k1test
    expect 0 "" "$(again reg 1)" "wine reg wine reg wine reg "
    [ "$(sed -n 2p "$work/calls")" = "wineserver --persistent=60" ] || fail "no server kept before the second attempt"
    cmp -s "$work/k1test.drv" "$work/prefix/drive_c/windows/system32/winek1test.drv" || fail "the driver was not copied"
    # A setting that reads back as another is a failure with words.
    run '0|done|\n0|    Audio    REG_SZ    alsa|\n' --install-driver "$work/k1test.drv" k1test
    expect 1 "" "wine-run: setting the audio driver to k1test failed (status 1): the setting reads back as:     Audio    REG_SZ    alsa" "wine reg wine reg "
    ;;
  *)
    fail "no case $case_name"
    ;;
esac
echo "$case_name: passed"
