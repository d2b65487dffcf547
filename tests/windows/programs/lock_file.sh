#!/bin/sh
# vorquill-library.exe under wine with a folder lock that cannot be taken
# (a folder where its lock file belongs): a command that writes stops, and
# so does one that reads, each naming the lock file; nothing goes on
# unlocked.
#   lock_file.sh WINE_RUN PREFIX WINDOWS_TOOL WORK
set -eu
run=$1
prefix=$2
tool=$3
work=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
export LC_ALL=C.UTF-8
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# A run that must end with STATUS and say exactly MESSAGE on stderr.
expect() {
  expected=$1
  message=$2
  shift 2
  status=0
  "$run" "$prefix" --test "$tool" "$@" >out.txt 2>err.txt </dev/null || status=$?
  [ "$status" -eq "$expected" ] || fail "vorquill-library $* ended with $status, not $expected: $(cat err.txt)"
  printf '%s\n' "$message" >wanted.txt
  cmp -s err.txt wanted.txt || fail "vorquill-library $* said: $(cat err.txt); not: $message"
}

"$run" "$prefix" --test "$tool" sample -o lib --count 3 >/dev/null 2>&1 </dev/null || fail "no sample library"
cp lib/k1Index.dat before.dat
rm -f lib/.vorquill-lock
mkdir lib/.vorquill-lock
expect 1 "vorquill-library: cannot lock lib\\.vorquill-lock: Is a directory; nothing was written" \
  sample -o lib --count 9 --force
cmp -s lib/k1Index.dat before.dat || fail "the library was replaced unlocked"
expect 1 "vorquill-library: cannot lock lib\\.vorquill-lock: Is a directory; nothing was read" list lib
[ -d lib/.vorquill-lock ] || fail "the folder in the lock file's place was removed"
echo "lock_file: writers and readers stop, naming the lock file"
