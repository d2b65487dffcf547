#!/bin/sh
# vorquill.exe under wine in a real terminal (tmux), sending to the test MIDI
# driver's K1 through "VQ-1 USB MIDI" as a person does: channel, location,
# Enter on a patch; row 13 shows the K1's answer as on Linux, and Esc Esc
# ends with 0. An interface that goes away and comes back is opened again;
# one that is not there ends the run before the screen changes, with
# status 2 and the reason.
#   console_send_test.sh WINE_RUN PREFIX VORQUILL_EXE LIBRARY_TOOL_EXE WORK_DIR PROMPT_EXE
# (PROMPT_EXE: the command prompt it runs from, tests/windows/console)
set -u
wine_run=$1 prefix=$2 program=$3 library_tool=$4 work=$5 prompt=$6

rm -rf "$work"
mkdir -p "$work/library"
socket_base="vorquill-wine-midi-$$"
. "$(dirname "$0")/../terminal_helpers.sh"

# vorquill with the driver's K1 set up as $1.
start() {
  next_server
  rm -f "$work/status.txt" "$work/stderr.txt"
  LANG=C.UTF-8 tmux_ -f "$work/tmux.conf" new-session -d -s main -x 80 -y 25 -c "$work/library" \
    "LANG=C.UTF-8 LC_ALL=C.UTF-8 VORQUILL_TEST_MIDI='$1' sh -c 'trap : INT; \
     $wine_run $prefix $prompt $program --midi \"VQ-1 USB MIDI\" 2> $work/stderr.txt; echo \$? > $work/status.txt; exec sleep 600'"
}

(cd "$work/library" && "$wine_run" "$prefix" "$library_tool" sample -o . >/dev/null) || fail "no sample library"

# settings, the K1's channel, the location, what row 13 shows after Enter
# (it shows nothing else once the send has begun)
while IFS='|' read -r settings channel location answer; do
  what="'$settings' $location"
  start "$settings"
  if wait_row 4 "MIDI Channel for K1 or ESC to quit:1"; then
    tmux_ send-keys -t main BSpace
    tmux_ send-keys -t main -l "$channel"
    tmux_ send-keys -t main Enter
    wait_row 6 "IA1" || fail "$what: no location prompt"
    tmux_ send-keys -t main -l "$location"
    tmux_ send-keys -t main Enter
    wait_row 15 "change patch:" || fail "$what: no patch prompt"
    tmux_ send-keys -t main Enter
    # Row 13 as it goes, until the answer: "Sending..." and then the answer
    # alone, never another first.
    other="" i=0
    while [ $i -lt 400 ]; do
      now=$(row 13 | sed 's/ *$//')
      case $now in
        "     ...$answer") break ;;
        *Sending...*) ;;
        *...*) [ -n "$other" ] || other=$now ;;
      esac
      sleep 0.05
      i=$((i + 1))
    done
    if [ $i -lt 400 ]; then
      [ -z "$other" ] || fail "$what: row 13 showed '$other' before the answer"
    else
      fail "$what: the K1's answer was not shown; row 13 is '$(row 13)'"
    fi
    tmux_ send-keys -t main Escape
    wait_row 6 "IA1" || fail "$what: Esc did not go back to the location prompt"
    tmux_ send-keys -t main Escape
    ends_with 0 "$what: Esc Esc"
  else
    fail "$what: the program did not start"
  fi
  stop
done <<'CASES'
|1|iD8|Sent to K1
|1|EA1|Sent to K1
channel=7|7|IA1|Sent to K1
protect|1|IA1|K1 memory protect on
nocard|1|eD8|No card in K1
silent|1|IA1|K1 not responding
unplug-after=99|1|IA1|MIDI interface not responding
CASES

# The interface goes away after the dump and comes back: the next send
# opens it again, as the program does on Linux; whether the driver gives
# back what was queued or keeps it until the port is reset.
for settings in "unplug-after=99,back-after=2500" "unplug-after=99,keeps-buffers,back-after=2500"; do
  start "$settings"
  if wait_row 4 "MIDI Channel for K1 or ESC to quit:1"; then
    tmux_ send-keys -t main Enter
    wait_row 6 "IA1" || fail "$settings: no location prompt"
    tmux_ send-keys -t main -l IA1
    tmux_ send-keys -t main Enter
    wait_row 15 "change patch:" || fail "$settings: no patch prompt"
    tmux_ send-keys -t main Enter
    wait_row 13 "...MIDI interface not responding" || fail "$settings: the interface's going was not shown"
    sleep 2.5
    tmux_ send-keys -t main Enter
    wait_row 13 "...Sent to K1" || fail "$settings: the send after it came back did not reach the K1"
    tmux_ send-keys -t main Escape
    tmux_ send-keys -t main Escape
    ends_with 0 "$settings: Esc Esc"
  else
    fail "$settings: the program did not start"
  fi
  stop
done

start "unplugged"
if wait_file "$work/status.txt"; then
  [ "$(cat "$work/status.txt")" = 2 ] || fail "unplugged: status $(cat "$work/status.txt")"
  grep -qF 'vorquill: unknown MIDI device "VQ-1 USB MIDI": Windows shows no MIDI port of that name' "$work/stderr.txt" ||
    fail "unplugged: the reason reads: $(cat "$work/stderr.txt")"
else
  fail "unplugged: the program did not end"
fi
stop

[ $failures = 0 ] && echo "all passed"
[ $failures = 0 ]
