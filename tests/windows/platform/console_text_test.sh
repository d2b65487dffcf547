#!/bin/sh
# What StandardStreams writes to a console shows as the letters written,
# whatever the console's code page. Wine gives a program a console with
# cells only in a terminal, so the child runs in one made by script(1).
#   console_text_test.sh WINE_RUN PREFIX TEST_PROGRAM WORK_FOLDER
set -eu
wine_run=$1 prefix=$2 program=$3 work=$4
mkdir -p "$work"
cells=$work/console-cells
rm -f "$cells"
# Z: is the root of this machine's files in a wine prefix.
script -qec "'$wine_run' '$prefix' '$program' --child console-text 'Z:$cells'" /dev/null </dev/null >/dev/null
expected=$(printf 'Bänke-κ1 ♪ Bänke\nterminal')
if [ "$(cat "$cells")" != "$expected" ]; then
  echo "the console shows:"; cat "$cells"; echo
  echo "expected:"; echo "$expected"
  exit 1
fi
