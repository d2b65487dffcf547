#!/bin/sh
# The history of K1 writes under wine, as a user meets it, with the test MIDI
# driver's K1: send keeps what it writes over in %LOCALAPPDATA%\Vorquill (a
# folder of the test's own, which cmd gives the programs: wine gives each the
# prefix's own otherwise), history lists it, undo writes it back, and an
# audition takes its keys from a pipe.
#   history_case.sh WINE_RUN PREFIX WORKDIR LIBRARIAN
set -u
wine_run=$1 prefix=$2 workdir=$3 librarian=$4

rm -rf "$workdir" && mkdir -p "$workdir/state" && cd "$workdir" || exit 1
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
state=$(windows "$workdir/state")
tool=$(windows "$librarian")
export VORQUILL_TEST_MIDI=""
run() { timeout -k 5 60 "$wine_run" "$prefix" --test cmd /c "set LOCALAPPDATA=$state&& $tool $*"; }

failed=0
# NAME STATUS TEXT...: the run NAME (NAME.out, NAME.status) ended with
# STATUS, and its output holds each TEXT.
check() {
  name=$1 status=$2
  shift 2
  tr -d '\r' <"$name.out" >"$name.txt"
  if [ "$(cat "$name.status")" != "$status" ]; then
    echo "$name: exit status $(cat "$name.status"), not $status"
    failed=1
  fi
  for text in "$@"; do
    if ! grep -qF -- "$text" "$name.txt"; then
      echo "$name lacks: $text"
      failed=1
    fi
  done
}
step() {
  name=$1
  shift
  run "$@" >"$name.out" 2>&1
  echo $? >"$name.status"
}

step sample sample -o lib --count 8
check sample 0 "wrote a sample library of 8 patches into lib"
step send send 1-3 --to IA1 --library lib --channel 1 --midi 1
check send 0 "wrote patches 1-3 to IA1-IA3 on MIDI channel 1 (3 one-program dumps); IA1 is selected" \
  "verified: IA1-IA3 (read back as written)" \
  "history entry 1 keeps what IA1-IA3 held; 'vorquill-library undo 1' puts it back"
for file in 000001.entry 000001-before.syx 000001-after.syx; do
  [ -f "state/Vorquill/$file" ] || { echo "no $file in the history folder"; failed=1; }
done
[ "$(wc -c <state/Vorquill/000001-before.syx)" -eq 291 ] || { echo "the before image is not three dumps"; failed=1; }
step history history
check history 0 "send on MIDI channel 1  IA1-IA3  verified" "1 entry, " 'state\Vorquill'
step undo undo
check undo 0 "put back what history entry 1 wrote over: IA1-IA3 on MIDI channel 1 (3 one-program dumps); IA1 is selected"
printf '\rk' >keys
timeout -k 5 60 "$wine_run" "$prefix" --test cmd /c "set LOCALAPPDATA=$state&& $tool audition 1-2 --slot IA5 --library lib --channel 1 --midi 1" <keys >audition.out 2>&1
echo $? >audition.status
check audition 0 "1/2  patch 1 'Grand 1   ' in IA5" "2/2  patch 2 'EPiano 1  ' in IA5" "kept patch 2 'EPiano 1  ' in IA5"
step json history --format json
check json 0 '"command": "audition"' '"state": "kept"' '"undoes": 1'

if [ "$failed" != 0 ]; then
  for name in send history undo audition json; do
    echo "--- $name"
    cat "$name.txt" 2>/dev/null
  done
fi
exit "$failed"
