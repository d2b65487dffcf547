#!/bin/sh
# One run of a program under wine, with the test MIDI driver's K1 as
# SETTINGS chose it, checked as the Linux tests check the same run:
#   program_case.sh WINE_RUN PREFIX WORKDIR SETTINGS STATUS TEXTS SETUP PROGRAM [ARG...]
# WORKDIR is made afresh with a library of 40 sample patches in lib and
# patch 1's dump for IA1 in one.syx, both made by the librarian; SETUP, when
# not empty, is one more run of PROGRAM first (its words split at blanks).
# The run must end with STATUS, and its output and errors together hold
# each |-separated part of TEXTS; a part that begins with ! must not be
# there. A run is given up after 60 s.
set -u
wine_run=$1 prefix=$2 workdir=$3 settings=$4 status=$5 texts=$6 setup=$7
shift 7
program=$1
librarian=$(dirname "$program")/vorquill-library.exe

rm -rf "$workdir" && mkdir -p "$workdir" && cd "$workdir" || exit 1
run() { timeout -k 5 60 "$wine_run" "$prefix" --test "$@"; }
VORQUILL_TEST_MIDI="" run "$librarian" sample -o lib --count 40 >/dev/null 2>&1 || { echo "no sample library"; exit 1; }
VORQUILL_TEST_MIDI="" run "$librarian" export 1 --to IA1 --library lib -o one.syx >/dev/null 2>&1 ||
  { echo "no one.syx"; exit 1; }
export VORQUILL_TEST_MIDI="$settings"
if [ -n "$setup" ]; then
  # shellcheck disable=SC2086
  run "$program" $setup >setup.txt 2>&1 || { echo "setup failed:"; cat setup.txt; exit 1; }
fi
run "$@" >output.txt 2>&1
got=$?
# Wine's console may end lines with CR LF.
tr -d '\r' <output.txt >output
failed=0
if [ "$got" != "$status" ]; then
  echo "exit status $got, not $status"
  failed=1
fi
old_ifs=$IFS
IFS='|'
for text in $texts; do
  case $text in
    '!'*)
      if grep -qF -- "${text#!}" output; then
        echo "has what it must not: ${text#!}"
        failed=1
      fi
      ;;
    *)
      if ! grep -qF -- "$text" output; then
        echo "lacks: $text"
        failed=1
      fi
      ;;
  esac
done
IFS=$old_ifs
if [ "$failed" != 0 ]; then
  echo "--- output of: $*"
  cat output
fi
exit "$failed"
