#!/usr/bin/env bash
# PELKCONV.COM at a real DOS console: DOSBox in a real window under Xvfb,
# keys typed with xdotool, the screen read back from screenshots while the
# program waits and from screen memory once it has ended.
#
# Before each answer the test waits until a screenshot shows exactly the
# screen that the POSIX build's transcript up to that question leaves (which
# cells hold a character), so no key is typed before its prompt is there.
# The last question is answered with the editing keys: typed letters echo,
# BS and left arrow each erase one character, Ctrl-C erases the line, right
# arrow recalls one character of the previous answer, and no extended key
# leaves a stray letter from its scan code. The final screen must hold,
# character for character, what the POSIX build's transcript of the same
# key codes shows on such a screen, and the exit codes must agree.
#
#   real_console_test.sh POSIX_PELKCONV MAKE_INSTALLATION DOS_BUILD_DIR
#
# Exit status 0 on success, 1 on a difference, 77 (skipped) when dosbox,
# Xvfb, xdotool, ImageMagick or the DOS build is missing. KEEP=1 keeps the
# run directory (screenshots included) for a look.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=dosbox_lib.sh
source "$here/dosbox_lib.sh"

posix_pelkconv="$(realpath "$1")" make_installation="$(realpath "$2")"
dos_build="$(realpath "$3")"

for tool in dosbox Xvfb xdotool convert import; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (apt-get install dosbox xvfb xdotool imagemagick)"
    exit "$skip_status"
  fi
done
require_dos_programs "$dos_build"

work="$(mktemp -d)"
xvfb_pid="" dosbox_pid=""
cleanup() {
  [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  if [ "${KEEP:-0}" = 1 ]; then echo "run directory kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

# ---- the answers: xdotool key names, and the codes the POSIX build gets ----

# Blank for the current directory, n to every step but the last (as many as
# step-answers, built beside pelkconv, gives for the driver's order); the
# last is answered three times. First "junk", Ctrl-C, "abc", BS, "d", left
# arrow, "e": the answer "abe", no y or n, so it is asked again. Then right
# arrow twice ("ab" recalled) and "c": "abc", asked again. Then "n".
step_answers="$(dirname "$posix_pelkconv")/step-answers"
[ -x "$step_answers" ] || fail "step-answers is not built beside pelkconv"
all_n="$("$step_answers" none)"
steps_before_last=$(($(grep -o 'n\\r' <<<"$all_n" | wc -l) - 1))
stage_keys=("Return")
stage_codes=('\r')
for ((step = 1; step <= steps_before_last; step++)); do
  stage_keys+=("n Return")
  stage_codes+=('n\r')
done
stage_keys+=("j u n k ctrl+c a b c BackSpace d Left e Return" "Right Right c Return" "n Return")
stage_codes+=('junk\003abc\bd\be\r' '\004\004c\r' 'n\r')

# ---- the POSIX side: the screen before each stage and at the end ----

"$make_installation" "$repo/examples/sample-installation.txt" "$work/posix" >/dev/null ||
  fail "make-installation"
keys_so_far=""
for ((stage = 0; stage <= ${#stage_codes[@]}; stage++)); do
  printf '%b' "$keys_so_far" >"$work/keys.$stage"
  (cd "$work/posix" && SWITCHAR=/ timeout 60 "$posix_pelkconv" <"$work/keys.$stage" \
    >"$work/posix.out.$stage" 2>/dev/null)
  echo $? >"$work/posix.code.$stage"
  render_screen "$work/posix.out.$stage" >"$work/screen.$stage"
  [ "$stage" -lt "${#stage_codes[@]}" ] && keys_so_far+="${stage_codes[$stage]}"
done
final="${#stage_codes[@]}"

# ---- the DOS side ----

mkdir -p "$work/dos/V11"
"$make_installation" "$repo/examples/sample-installation.txt" "$work/dos/V11" >/dev/null ||
  fail "make-installation"
cp "$dos_build/PELKCONV.COM" "$dos_build/SCRDUMP.COM" "$work/dos/"
{
  printf '@echo off\r\ncls\r\ncd \\V11\r\n\\PELKCONV.COM\r\n'
  errorlevel_batch '\CODE.TXT'
  printf '\\SCRDUMP.COM \\SCREEN.TXT\r\nexit\r\n'
} >"$work/dos/RUN.BAT"
dosbox_conf "$work/dosbox.conf" "mount c $work/dos" "c:" "RUN.BAT"
printf '[dos]\nkeyboardlayout=none\n' >>"$work/dosbox.conf"

# start_display: an Xvfb of our own that clients can reach. Another
# server's ending may take away the socket of the display number just
# picked, so the connection is tried and a new server started if need be.
start_display() {
  local try
  for try in 1 2 3; do
    rm -f "$work/display"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do
      [ -s "$work/display" ] && break
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      DISPLAY=":$(head -1 "$work/display")"
      export DISPLAY
      xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    fi
    echo "Xvfb try $try: no display to connect to"
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  return 1
}

# start_dosbox: DOSBox in a window on that display; sets dosbox_pid and
# window. A DOSBox that ends before its window shows (it could not reach
# the display) is started once more on a new display.
start_dosbox() {
  local try
  for try in 1 2; do
    dosbox_command "$work/dosbox.conf" 300 window
    "${dosbox_cmd[@]}" >"$work/dosbox.conf.log" 2>&1 </dev/null &
    dosbox_pid=$!
    for _ in $(seq 300); do
      window="$(xdotool search --name '^DOSBox' 2>/dev/null | head -1)"
      [ -n "$window" ] && return 0
      kill -0 "$dosbox_pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "DOSBox try $try: no window; its messages:"
    cat "$work/dosbox.conf.log"
    kill "$dosbox_pid" 2>/dev/null
    wait "$dosbox_pid" 2>/dev/null
    dosbox_pid=""
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    start_display || return 1
  done
  return 1
}

window=""
start_display || fail "Xvfb did not start"
start_dosbox || fail "no DOSBox window"

# wait_for_screen STAGE: until a screenshot shows the POSIX screen of that
# stage (at most half a minute, and not once DOSBox has ended).
wait_for_screen() {
  local stage="$1" cursor
  cursor="$(tail -1 "$work/screen.$stage")"
  read -r _ row column <<<"$cursor"
  head -25 "$work/screen.$stage" | mask_of_rows >"$work/expected.$stage"
  for _ in $(seq 150); do
    kill -0 "$dosbox_pid" 2>/dev/null || break
    import -window "$window" "$work/shot.$stage.png" 2>/dev/null &&
      mask_of_screenshot "$work/shot.$stage.png" >"$work/seen.$stage" &&
      same_mask "$work/expected.$stage" "$work/seen.$stage" "$row" "$column" && return 0
    sleep 0.2
  done
  echo "the screen before answer $stage never matched; expected, then seen:"
  paste -d ' ' "$work/expected.$stage" "$work/seen.$stage"
  return 1
}

for ((stage = 0; stage < final; stage++)); do
  wait_for_screen "$stage" || fail "waiting for question $stage"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  # shellcheck disable=SC2086 # one key name per word
  xdotool key --delay 80 ${stage_keys[$stage]}
done

wait "$dosbox_pid"
dosbox_pid=""
[ -f "$work/dos/SCREEN.TXT" ] || fail "the DOS run did not finish"

# ---- the final screen and the exit code ----

tr -d '\r' <"$work/dos/SCREEN.TXT" >"$work/dos.screen"
head -25 "$work/screen.$final" >"$work/posix.screen"
if ! cmp -s "$work/posix.screen" "$work/dos.screen"; then
  echo "the final screens differ (POSIX, then DOS):"
  diff "$work/posix.screen" "$work/dos.screen"
  fail "final screen"
fi
dos_code="$(tr -d '\r\n ' <"$work/dos/CODE.TXT")"
[ "$dos_code" = "$(cat "$work/posix.code.$final")" ] ||
  fail "exit code $dos_code on DOS, $(cat "$work/posix.code.$final") on POSIX"
echo "the real console matched at all $final questions and at the end:"
sed 's/^/  | /' "$work/dos.screen" | tail -8
