#!/bin/sh
# vorquill.exe under wine in a real terminal (tmux), as a person uses it:
# the three prompts, a send to the simulated K1 and its answer, Ctrl-C as a
# key, a blinking marker, Esc Esc ending with 0 and the terminal's screen
# as it was before; a missing library and a lock that cannot be taken
# ending with the screen back too; the refusal of a terminal below 80
# columns, on it and in a file.
#   console_e2e_test.sh WINE_RUN PREFIX VORQUILL_EXE LIBRARY_TOOL_EXE WORK_DIR PROMPT_EXE
set -u
wine_run=$1 prefix=$2 program=$3 library_tool=$4 work=$5 prompt_program=$6

rm -rf "$work"
mkdir -p "$work/library" "$work/empty"
socket_base="vorquill-wine-console-$$"
. "$(dirname "$0")/../terminal_helpers.sh"

# A pane that shows some lines of its own, waits for the word, runs the
# program in folder $1 with its stderr and status recorded, then stays.
# Under wine the terminal's Ctrl-C is also a SIGINT to the pane's shell:
# caught, it ends no shell, and the program's own handling stands. The
# program runs from a command prompt (PROMPT_EXE), as a user starts it: wine
# alone would make it the only process in its console, as a start from
# Explorer does ($3 "alone" for that). With $4 "shown", its stderr is the
# terminal's.
start() {
  folder=$1 columns=$2 prompt=$prompt_program errors="2> $work/stderr.txt"
  [ "${3-}" = alone ] && prompt=""
  [ "${4-}" = shown ] && errors=""
  next_server
  rm -f "$work/go" "$work/status.txt" "$work/stderr.txt" "$work/stty.before" "$work/stty.after"
  LANG=C.UTF-8 tmux_ -f "$work/tmux.conf" new-session -d -s main -x "$columns" -y 25 -c "$folder" \
    "LANG=C.UTF-8 LC_ALL=C.UTF-8 sh -c 'trap : INT; printf \"%s\n\" \"before vorquill\" \"a second line\"; \
     while [ ! -f $work/go ]; do sleep 0.05; done; \
     stty -g > $work/stty.before; $wine_run $prefix $prompt $program --midi sim $errors; \
     status=\$?; stty -g > $work/stty.after; echo \$status > $work/status.txt; exec sleep 600'"
  wait_row 2 "a second line" || return 1
  tmux_ capture-pane -p -t main > "$work/before.txt"
  tmux_ display-message -p -t main '#{cursor_y},#{cursor_x}' >> "$work/before.txt"
  touch "$work/go"
}
# The screen, the cursor and the terminal's settings as they were.
terminal_as_before() {
  cmp -s "$work/stty.before" "$work/stty.after" || fail "$1: the terminal's settings are not as they were"
  tmux_ capture-pane -p -t main > "$work/after.txt"
  tmux_ display-message -p -t main '#{cursor_y},#{cursor_x}' >> "$work/after.txt"
  cmp -s "$work/before.txt" "$work/after.txt" || {
    fail "$1: the terminal's screen is not as it was"
    diff "$work/before.txt" "$work/after.txt"
  }
}

(cd "$work/library" && "$wine_run" "$prefix" "$library_tool" sample -o . >"$work/sample.txt" 2>&1) ||
  fail "no sample library: $(cat "$work/sample.txt")"

# A run through the three prompts.
if start "$work/library" 80 && wait_row 4 "MIDI Channel for K1 or ESC to quit:1"; then
  # Ctrl-C is a key no prompt uses: the field's marker shows, the run goes on.
  tmux_ send-keys -t main C-c
  wait_row 4 "ESC to quit:1_" || fail "Ctrl-C did not arrive as a key"
  # The marker blinks: both halves are seen within two seconds.
  shown=0 hidden=0 i=0
  while [ $i -lt 40 ] && { [ $shown = 0 ] || [ $hidden = 0 ]; }; do
    case "$(row 4)" in
      *"quit:1_") shown=1 ;;
      *"quit:1") hidden=1 ;;
    esac
    sleep 0.05
    i=$((i + 1))
  done
  [ $shown = 1 ] && [ $hidden = 1 ] || fail "the marker does not blink (shown $shown, hidden $hidden)"
  [ -f "$work/status.txt" ] && fail "the program ended at Ctrl-C"

  tmux_ send-keys -t main BSpace
  tmux_ send-keys -t main -l 1
  tmux_ send-keys -t main Enter
  wait_row 6 "IA1" || fail "no location prompt"
  # Code page 437's arrows (bytes 27 and 26) as their glyphs.
  wait_row 7 "(or ← → to adjust;  ESC to quit)" || fail "no arrows on row 7"
  tmux_ send-keys -t main -l iD8
  tmux_ send-keys -t main Enter
  wait_row 15 "change patch:" || fail "no patch prompt"
  tmux_ send-keys -t main Up
  wait_row 12 "    2 Piano" || fail "Up did not step to patch 2"
  # Home as xterm sends it, which wine reads as the Home key.
  tmux_ send-keys -t main -l "$(printf '\033[H')"
  wait_row 12 "    1 " || fail "Home did not go to patch 1"
  tmux_ send-keys -t main Enter
  wait_row 13 "...Sent to K1" || fail "the simulated K1's answer was not shown"
  [ "$(row 13)" = "     ...Sent to K1" ] || fail "row 13 is '$(row 13)'"
  # Esc Esc in one write, as a quick double press: wine reads it as Alt+Esc.
  tmux_ send-keys -t main Escape Escape
  if wait_file "$work/status.txt"; then
    [ "$(cat "$work/status.txt")" = 0 ] || fail "Esc Esc ended with status $(cat "$work/status.txt")"
    [ -s "$work/stderr.txt" ] && fail "Esc Esc left words on stderr: $(cat "$work/stderr.txt")"
    terminal_as_before "after Esc Esc"
  else
    fail "Esc Esc did not end the program"
    tmux_ capture-pane -p -t main
  fi
else
  fail "the program did not start"
fi
stop

# A missing library: a fatal end puts the terminal back too, with the
# reason on stderr.
if start "$work/empty" 80 && wait_file "$work/status.txt"; then
  [ "$(cat "$work/status.txt")" = 1 ] || fail "a missing library ended with status $(cat "$work/status.txt")"
  grep -qF "vorquill: k1Index.dat -- missing file." "$work/stderr.txt" || fail "no reason on stderr: $(cat "$work/stderr.txt")"
  terminal_as_before "after a missing library"
else
  fail "a missing library did not end the program"
fi
stop

# A folder where the library's lock file belongs: start-up ends with the
# lock's own words, no program error, and stderr then says what the lock is
# for and what to do.
mkdir -p "$work/locked"
cp "$work/library/k1Index.dat" "$work/library/k1Index.txt" "$work/locked/"
mkdir "$work/locked/.vorquill-lock"
if start "$work/locked" 80 && wait_file "$work/status.txt"; then
  [ "$(cat "$work/status.txt")" = 1 ] || fail "an unusable lock ended with status $(cat "$work/status.txt")"
  [ "$(head -n 1 "$work/stderr.txt" | tr -d '\r')" = \
    "vorquill: .vorquill-lock -- cannot lock the library. (Is a directory)" ] ||
    fail "an unusable lock reads: $(cat "$work/stderr.txt")"
  grep -qF "here a folder has its name: move that folder elsewhere" "$work/stderr.txt" ||
    fail "no word of what to do about the lock: $(cat "$work/stderr.txt")"
  grep -qF "program error" "$work/stderr.txt" && fail "an unusable lock is called a program error"
  [ -d "$work/locked/.vorquill-lock" ] || fail "the folder in the lock file's place was removed"
  terminal_as_before "after an unusable lock"
else
  fail "an unusable lock did not end the program"
fi
stop

# Below 80 columns: refused before the screen changes.
if start "$work/library" 70 && wait_file "$work/status.txt"; then
  [ "$(cat "$work/status.txt")" = 2 ] || fail "a 70-column terminal ended with status $(cat "$work/status.txt")"
  expected="vorquill: the terminal has 70 columns and 25 rows; vorquill needs at least 80 columns and 19 rows"
  [ "$(tr -d '\r' < "$work/stderr.txt")" = "$expected" ] || fail "the refusal reads: $(cat "$work/stderr.txt")"
  terminal_as_before "after the refusal"
else
  fail "a 70-column terminal was not refused"
fi
stop

# On the terminal itself, the refusal is broken at a blank for the 70
# columns it has, not for 80.
if start "$work/library" 70 "" shown && wait_file "$work/status.txt"; then
  [ "$(row 3)" = "vorquill: the terminal has 70 columns and 25 rows; vorquill needs at" ] &&
    [ "$(row 4)" = "least 80 columns and 19 rows" ] ||
    fail "the refusal on a 70-column terminal reads: $(tmux_ capture-pane -p -t main)"
else
  fail "a 70-column terminal was not refused"
fi
stop

# Started alone in its console, as from Explorer: the window stays, with
# "Press a key to close", until a key; from a prompt (above) it does not.
if start "$work/library" 80 alone && wait_row 4 "MIDI Channel for K1 or ESC to quit:1"; then
  tmux_ send-keys -t main Escape
  if wait_row 3 "Press a key to close"; then
    sleep 0.3
    [ -f "$work/status.txt" ] && fail "alone: it ended before a key"
    tmux_ send-keys -t main -l x
    ends_with 0 "alone: a key"
  else
    fail "alone: no 'Press a key to close' after Esc"
  fi
else
  fail "alone: the program did not start"
fi
stop

# Without a console: refused, as on Linux without a terminal.
words=$("$wine_run" "$prefix" "$program" --midi sim </dev/null 2>&1)
status=$?
[ $status = 2 ] || fail "without a console the status is $status"
case "$words" in
  *"standard input is not a terminal; run vorquill in a terminal"*) ;;
  *) fail "without a console it says: $words" ;;
esac

[ $failures = 0 ] && echo "all passed"
[ $failures = 0 ]
