#!/bin/bash
# The real prompt at a real terminal, under tmux: typing echoes once, Ctrl-C
# erases the line instead of ending the program, Ctrl-\ ends it, and the
# terminal's modes are the same after the program has ended as before, also
# when SIGTERM or SIGHUP ends it while it waits for a key.
# Usage: terminal_test.sh PATH-OF-PELKCONV. Exit 0 pass, 1 fail, 77 no tmux.
set -u

if ! command -v tmux >/dev/null; then
  echo "skipped: the real-terminal test needs tmux (apt-get install tmux)"
  exit 77
fi
pelkconv=$(realpath "${1:?usage: terminal_test.sh PATH-OF-PELKCONV}")
export TERM=${TERM:-xterm}

work=$(mktemp -d)
socket="$work/tmux.socket"
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

prompt='or blank for current directory:'
failures=0

fail() {
  echo "FAIL: $*"
  echo "--- screen of $pane:"
  tmux -S "$socket" capture-pane -p -t "$pane"
  echo "---"
  failures=$((failures + 1))
}

# Runs pelkconv in a fresh pane, in an empty directory of its own, between two
# records of the pane terminal's modes; its shell's pid becomes its pid (exec).
start_pane() {
  pane=$1
  mkdir -p "$work/$pane/run"
  cat >"$work/$pane/pane.sh" <<EOF
cd "$work/$pane/run"
stty -g >"$work/$pane/before"
sh -c 'echo \$\$ >"$work/$pane/pid"; exec "$pelkconv"'
echo \$? >"$work/$pane/status"
stty -g >"$work/$pane/after"
exec sleep 600
EOF
  if [ "$pane" = first ]; then
    tmux -S "$socket" -f /dev/null new-session -d -s "$pane" -x 100 -y 50 \
      "sh $work/$pane/pane.sh"
  else
    tmux -S "$socket" new-session -d -s "$pane" -x 100 -y 50 \
      "sh $work/$pane/pane.sh"
  fi
}

screen() { tmux -S "$socket" capture-pane -p -t "$pane"; }
last_line() { screen | sed '/^ *$/d' | tail -n 1; }
keys() { tmux -S "$socket" send-keys -t "$pane" "$@"; }

# Waits up to five seconds for the last line of the screen to match.
wait_last_line() {
  for _ in $(seq 50); do
    if [[ "$(last_line)" =~ $1 ]]; then return 0; fi
    sleep 0.1
  done
  return 1
}

wait_file() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

running() { [ ! -e "$work/$pane/status" ] && kill -0 "$(cat "$work/$pane/pid")"; }

same_modes() {
  if ! cmp -s "$work/$pane/before" "$work/$pane/after"; then
    fail "terminal modes changed: $(cat "$work/$pane/before") -> $(cat "$work/$pane/after")"
  fi
}

# --- Typing, Ctrl-C at the prompt, then every step answered n.
start_pane first
wait_last_line "^$prompt\$" || fail "no output-directory prompt"
keys -l abc
wait_last_line "^$prompt abc\$" || fail "typed abc is not echoed once"
keys C-c
sleep 0.3
wait_last_line "^$prompt\$" || fail "Ctrl-C did not erase the line"
running || fail "Ctrl-C ended the program at the prompt"
keys -l de
wait_last_line "^$prompt de\$" || fail "typing after Ctrl-C is not echoed"
keys BSpace BSpace Enter
answered=0
for _ in $(seq 300); do
  running || break
  asked=$(tmux -S "$socket" capture-pane -p -S - -t "$pane" | grep -c '\[y,n\]:')
  if [ "$asked" -gt "$answered" ] && [[ "$(last_line)" =~ \[y,n\]:$ ]]; then
    keys n Enter
    answered=$asked
  fi
  sleep 0.1
done
wait_file "$work/$pane/after" || fail "pelkconv did not finish"
[ "$(cat "$work/$pane/status")" = 0 ] || fail "exit code $(cat "$work/$pane/status")"
[ "$answered" -ge 7 ] || fail "only $answered step questions"
same_modes

# A fatal signal while a key is awaited ends the program by that signal and
# puts the terminal's modes back.
signal_while_waiting() {  # pane signal expected-status
  start_pane "$1"
  wait_last_line "^$prompt\$" || fail "no output-directory prompt"
  during=$(stty -g <"$(tmux -S "$socket" display-message -p -t "$pane" '#{pane_tty}')")
  [ "$during" != "$(cat "$work/$pane/before")" ] || fail "modes unchanged while a key is awaited"
  kill -"$2" "$(cat "$work/$pane/pid")"
  wait_file "$work/$pane/after" || fail "SIG$2 did not end pelkconv"
  [ "$(cat "$work/$pane/status")" = "$3" ] || fail "status after SIG$2: $(cat "$work/$pane/status")"
  same_modes
}

# --- Ctrl-\ at a prompt ends the program on the spot, as the break key does
# while it works: CR LF, the status of SIGINT, the modes as before.
start_pane fourth
wait_last_line "^$prompt\$" || fail "no output-directory prompt"
keys -l ab
wait_last_line "^$prompt ab\$" || fail "typed ab is not echoed"
keys 'C-\'
wait_file "$work/$pane/after" || fail "Ctrl-\\ did not end pelkconv"
[ "$(cat "$work/$pane/status")" = 130 ] || fail "status after Ctrl-\\: $(cat "$work/$pane/status")"
same_modes
row=$(screen | grep -n "^$prompt ab\$" | cut -d: -f1)
cursor=$(tmux -S "$socket" display-message -p -t "$pane" '#{cursor_x} #{cursor_y}')
[ "$cursor" = "0 $row" ] || fail "no CR LF after Ctrl-\\: cursor at $cursor, prompt on line $row"

signal_while_waiting second TERM 143
signal_while_waiting third HUP 129  # the terminal went away

[ "$failures" = 0 ] && echo "PASS" && exit 0
exit 1
