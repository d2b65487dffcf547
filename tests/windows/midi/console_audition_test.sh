#!/bin/sh
# vorquill-library audition under wine in a real terminal (tmux): single
# keys from the console in raw mode, arrows as the terminal sends them told
# from Esc, Ctrl-C through the console's control handler; k keeps a patch in
# the slot, Esc and Ctrl-C put the slot's own sound back, and the console's
# mode is given back.
#   console_audition_test.sh WINE_RUN PREFIX LIBRARY_TOOL_EXE WORK_DIR PROMPT_EXE
# (PROMPT_EXE: the command prompt it runs from, tests/windows/console, so
# that it is not the only program in its console, which would wait for a
# key at the end)
set -u
wine_run=$1 prefix=$2 library_tool=$3 work=$4 prompt=$5

rm -rf "$work"
mkdir -p "$work/library"
socket_base="vorquill-wine-audition-$$"
. "$(dirname "$0")/../terminal_helpers.sh"

# The history goes to the prefix's own local application data folder: a
# cmd in between, to give the program another, would take the console's
# Ctrl-C itself. Other runs may write there at the same time; each takes
# the folder's lock.
cat >"$work/run.sh" <<SCRIPT
#!/bin/sh
trap : INT
"$wine_run" "$prefix" "$prompt" "$library_tool" audition 1-2 --slot IA5 --channel 1 --midi 1 2>"$work/stderr.txt"
echo \$? >"$work/status.txt"
exec sleep 600
SCRIPT

start() {
  next_server
  rm -f "$work/status.txt" "$work/stderr.txt"
  LANG=C.UTF-8 tmux_ -f "$work/tmux.conf" new-session -d -s main -x 80 -y 25 -c "$work/library" \
    "LANG=C.UTF-8 LC_ALL=C.UTF-8 VORQUILL_TEST_MIDI= sh $work/run.sh"
}

(cd "$work/library" && "$wine_run" "$prefix" "$library_tool" sample -o . --count 8 >/dev/null) || fail "no sample library"

# The keys after the first patch plays, the status, what the run then says it did.
while IFS='|' read -r keys status said; do
  start
  if wait_screen "1/2  patch 1 'Grand 1   ' in IA5"; then
    for key in $keys; do
      tmux_ send-keys -t main "$key"
      case $key in
        Right) wait_screen "2/2  patch 2" || fail "$keys: Right did not play patch 2" ;;
        Left) wait_screen "1/2  patch 1" || fail "$keys: Left did not play patch 1" ;;
      esac
    done
    if wait_file "$work/status.txt"; then
      [ "$(cat "$work/status.txt")" = "$status" ] || fail "$keys: status $(cat "$work/status.txt"), not $status"
      wait_screen "$said" || fail "$keys: the screen lacks '$said'; stderr: $(cat "$work/stderr.txt")"
    else
      fail "$keys: the audition did not end"
    fi
  else
    fail "$keys: the audition did not start: $(cat "$work/stderr.txt" 2>/dev/null)"
  fi
  stop
done <<'CASES'
Right k|0|kept patch 2 'EPiano 1  ' in IA5
Right Left Escape|0|put back IA5's own sound 'Uprght 1  '
C-c|130|put back IA5's own sound 'Uprght 1  '
CASES

[ $failures = 0 ] && echo "all passed"
[ $failures = 0 ]
