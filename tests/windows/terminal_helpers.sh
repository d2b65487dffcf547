# What the tests of vorquill.exe in a real terminal (tmux) under wine share;
# sourced once $work and $socket_base are set. The terminal's alternate
# screen is left on (tmux's default), as in a terminal window.
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Each start gets a tmux server on a socket of its own: a server that
# kill-server has told to go may still be there, and a session started on
# its socket goes with it.
socket_dir="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)"
servers=0
socket="$socket_base-0"
next_server() {
  servers=$((servers + 1))
  socket="$socket_base-$servers"
}
tmux_() { tmux -L "$socket" "$@"; }
stop() {
  tmux_ kill-server 2>/dev/null
  rm -f "$socket_dir/$socket"
}
cleanup() {
  stop
  rm -f "$socket_dir/$socket_base"-*
}
trap cleanup EXIT

cat > "$work/tmux.conf" <<'CONF'
set -g default-terminal screen
set -g status off
set -g remain-on-exit on
set -g escape-time 0
CONF

row() { tmux_ capture-pane -p -t main | sed -n "$1p"; }
# Polls until row $1 (or with "all" the whole screen) holds the text $2,
# 20 s at most (a first wine start in a loaded build takes seconds).
wait_text() {
  i=0
  while [ $i -lt 200 ]; do
    if [ "$1" = all ]; then tmux_ capture-pane -p -t main; else row "$1"; fi | grep -qF -- "$2" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  echo "$([ "$1" = all ] && echo "the screen" || echo "row $1") never showed '$2'; the screen:"
  tmux_ capture-pane -p -t main
  return 1
}
wait_row() { wait_text "$1" "$2"; }
wait_screen() { wait_text all "$1"; }
wait_file() {
  i=0
  while [ $i -lt 200 ]; do
    [ -s "$1" ] && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
# Waits for the program's exit status in $work/status.txt and checks it: $1
# the status, $2 what ended it.
ends_with() {
  if wait_file "$work/status.txt"; then
    [ "$(cat "$work/status.txt")" = "$1" ] || fail "$2 ended it with status $(cat "$work/status.txt")"
  else
    fail "$2 did not end the program"
  fi
}
