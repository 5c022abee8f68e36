#!/usr/bin/env bash
# The console side of the Windows build at a real terminal: under tmux, the
# Windows pelkconv.exe (under wine) and the POSIX pelkconv get the same typed
# keys (letters, both arrows, a function key, backspace, Enter, answers) in
# fresh copies of the sample installation; the screens they leave must be the
# same, both must end with 0, and the terminal's modes must be the same after
# each run as before it.
#
# Run by hand, not by ctest; needs tmux, wine, wine64 and both builds (made by
# compare_with_posix.sh, or set NATIVE_BUILD and WIN_BUILD as there):
#   tests/windows/console_under_wine.sh
# Ctrl-C is left out: wine's terminal console keeps the terminal's signal
# keys on, so there Ctrl-C ends the program even while a key is awaited.
set -uo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
native_build="$(realpath -m "${NATIVE_BUILD:-$repo/build-win-native}")"
win_build="$(realpath -m "${WIN_BUILD:-$repo/build-win}")"
description="$(realpath -m "${DESCRIPTION:-$repo/examples/sample-installation.txt}")"
export WINEPREFIX="${WINEPREFIX:-$win_build/wineprefix}"
export WINEDEBUG=-all
export TERM=xterm

for tool in tmux wine; do
  command -v "$tool" >/dev/null || { echo "console_under_wine: $tool is missing" >&2; exit 2; }
done
for binary in "$native_build/pelkconv" "$native_build/make-installation" \
  "$win_build/pelkconv.exe"; do
  [ -x "$binary" ] || { echo "console_under_wine: build $binary first" >&2; exit 2; }
done

work="$(mktemp -d)"
socket="$work/tmux.socket"
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

screen() { tmux -S "$socket" capture-pane -p -t "$1"; }
history() { tmux -S "$socket" capture-pane -p -S - -t "$1"; }  # and scrolled
keys() { tmux -S "$socket" send-keys -t "$1" "${@:2}"; }
last_line() { screen "$1" | sed '/^ *$/d' | tail -n 1; }

# Waits up to 60 seconds (wine's first start is slow, a loaded machine
# slower) until the screen's last line ends with a text; keys typed before
# the program reads them would meet the console's cooked mode or come out
# of order with the output, so every key waits for what it answers.
wait_for_line() {
  for _ in $(seq 600); do
    case "$(last_line "$1")" in *"$2") return 0 ;; esac
    sleep 0.1
  done
  echo "console_under_wine: $1 never showed \"$2\" (last line:" \
    "\"$(last_line "$1")\")" >&2
  return 1
}

# Waits likewise until the pane, scrolled lines included, holds a text count
# times.
wait_for_count() {
  for _ in $(seq 600); do
    [ "$(history "$1" | grep -cF -- "$2")" -ge "$3" ] && return 0
    sleep 0.1
  done
  echo "console_under_wine: $1 never showed \"$2\" $3 times" >&2
  return 1
}

run_side() {
  local side=$1 command=$2
  "$native_build/make-installation" "$description" "$work/$side/run" || exit 2
  cat >"$work/$side/pane.sh" <<EOF
cd "$work/$side/run"
stty -g >"$work/$side/before"
$command
echo "status \$?"
stty -g >"$work/$side/after"
exec sleep 600
EOF
  if [ "$side" = posix ]; then
    tmux -S "$socket" -f /dev/null new-session -d -s "$side" -x 100 -y 50 "sh $work/$side/pane.sh"
  else
    tmux -S "$socket" new-session -d -s "$side" -x 100 -y 50 "sh $work/$side/pane.sh"
  fi
  local prompt="or blank for current directory:"
  wait_for_line "$side" "$prompt" || return 1
  # The prompt is on screen a moment before the console is raw. A left arrow
  # that erases tells that the program itself reads the keys (a cooked
  # console would only move the cursor), so the test keys wait for that.
  keys "$side" a
  wait_for_line "$side" "$prompt a" || return 1
  keys "$side" Left
  wait_for_line "$side" "$prompt" || return 1
  keys "$side" a
  wait_for_line "$side" "$prompt a" || return 1
  # abc, two erased by left arrow, one recalled by right arrow ("ab"), a
  # function key (a bell, nothing shown), x erased by backspace, then "yz".
  keys "$side" b c Left Left Right F1 x BSpace y z
  wait_for_line "$side" "$prompt abyz"
  last_line "$side" >"$work/$side/line"
  keys "$side" BSpace BSpace BSpace BSpace
  wait_for_line "$side" "$prompt" || return 1
  keys "$side" Enter
  local question=0
  for question in 1 2 3 4 5 6 7 8; do
    wait_for_count "$side" "Do you want to do this [y,n]:" "$question" || return 1
    keys "$side" n Enter
  done
  wait_for_count "$side" "status " 1 || return 1
  screen "$side" >"$work/$side/screen"
}

failures=0
run_side posix "\"$native_build/pelkconv\"" || failures=$((failures + 1))
run_side windows "wine \"$win_build/pelkconv.exe\"" || failures=$((failures + 1))

expected_line="or blank for current directory: abyz"
for side in posix windows; do
  if [ "$(cat "$work/$side/line" 2>/dev/null)" != "$expected_line" ]; then
    echo "DIFFERENT: $side line being edited: $(cat "$work/$side/line" 2>/dev/null)"
    failures=$((failures + 1))
  fi
  if ! grep -q "^status 0" "$work/$side/screen" 2>/dev/null; then
    echo "DIFFERENT: $side did not end with 0"
    failures=$((failures + 1))
  fi
  if ! cmp -s "$work/$side/before" "$work/$side/after"; then
    echo "DIFFERENT: $side left the terminal modes changed"
    failures=$((failures + 1))
  fi
done
if ! cmp -s "$work/posix/screen" "$work/windows/screen"; then
  echo "DIFFERENT: the screens"
  diff "$work/posix/screen" "$work/windows/screen" | head -20
  failures=$((failures + 1))
fi

if [ "$failures" -eq 0 ]; then
  echo "same screens, exit 0 and terminal modes restored on both"
  exit 0
fi
exit 1
