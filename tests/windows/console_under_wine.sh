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
keys() {
  tmux -S "$socket" send-keys -t "$1" "${@:2}"
  sleep 0.5 # wine's console passes keys on at its own pace
}

# Waits up to 30 seconds (wine's first start is slow) for a text on screen.
wait_for() {
  for _ in $(seq 300); do
    screen "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  echo "console_under_wine: $1 never showed \"$2\"" >&2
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
  wait_for "$side" "or blank for current directory:" || return 1
  # abc, two erased by left arrow, one recalled by right arrow ("ab"), a
  # function key (a bell, nothing shown), x erased by backspace, then "yz".
  keys "$side" a b c Left Left Right F1 x BSpace y z
  screen "$side" | sed '/^ *$/d' | tail -n 1 >"$work/$side/line"
  keys "$side" BSpace BSpace BSpace BSpace Enter
  local answer
  for answer in n n n n n n n n; do keys "$side" "$answer" Enter; done
  wait_for "$side" "status " || return 1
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
