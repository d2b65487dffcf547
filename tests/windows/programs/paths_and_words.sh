#!/bin/sh
# vorquill-library.exe under wine names paths in its messages with
# Windows' own separator, and writes the folder of a command it suggests as
# cmd takes it: pasted at cmd's prompt, the command does what it says.
#   paths_and_words.sh WINE_RUN PREFIX WINDOWS_TOOL WORK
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

# A run of the tool: its output in out.txt and err.txt, its status in $status.
librarian() {
  status=0
  "$run" "$prefix" --test "$tool" "$@" >out.txt 2>err.txt </dev/null || status=$?
}
# A file's text is exactly $2.
says() {
  printf '%s\n' "$2" >wanted.txt
  cmp -s "$1" wanted.txt || fail "$1 reads: $(cat "$1"); not: $2"
}

# A folder named with '/' is shown with '\', in what was done and in what
# went wrong alike.
librarian sample -o k1-library/sub --count 2
[ "$status" = 0 ] || fail "sample -o k1-library/sub ended with $status: $(cat err.txt)"
says out.txt 'vorquill-library: wrote a sample library of 2 patches into k1-library\sub'
librarian sample -o k1-library/sub --count 2
[ "$status" = 1 ] || fail "a second sample -o k1-library/sub ended with $status"
says err.txt 'vorquill-library: k1-library\sub\k1Index.dat already exists; nothing was written (--force replaces the library)'
librarian list k1-library/none
[ "$(head -n 1 err.txt)" = 'vorquill-library: k1-library\none: no such folder' ] || fail "list k1-library/none said: $(cat err.txt)"
grep -qF '  vorquill-library sample -o k1-library\none ' err.txt || fail "the hint names no k1-library\\none: $(cat err.txt)"

# The hint's sample command for a folder that is not there, typed at cmd's
# prompt (its standard input) as the hint gives it, with the program's own
# path in front: the sample library is then in that very folder. (cmd reads
# a pipe in the console's code page, not UTF-8: names beyond ASCII are
# left to the table of the words' rule.)
program="Z:$(printf '%s' "$tool" | tr / '\\')"
for name in 'My K1 & Co' 'Tom&Jerry (2)' '100% Pure' 'a;b=c,d'; do
  librarian list "$name"
  line=$(grep '^  vorquill-library sample -o ' err.txt | sed -e 's/^  vorquill-library //' -e 's/   *a sample library.*$//')
  [ -n "$line" ] || fail "no sample command in the hint for '$name': $(cat err.txt)"
  printf '"%s" %s --count 1\r\nexit\r\n' "$program" "$line" >typed.txt
  "$run" "$prefix" --test cmd <typed.txt >cmd.txt 2>&1 || fail "cmd ended with $?: $(cat cmd.txt)"
  [ -f "$name/k1Index.dat" ] && [ -f "$name/k1Index.txt" ] ||
    fail "'$line' typed at cmd's prompt made no library in '$name': $(cat cmd.txt)"
done
echo "paths_and_words: '\\' in paths, and commands for cmd that do what they say"
