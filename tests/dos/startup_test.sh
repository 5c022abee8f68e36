#!/usr/bin/env bash
# The start-up refusals that only DOS can give, under DOSBox: memory that
# cannot hold the program's 64 KB segment (DOSBox's LOADFIX takes the rest
# of conventional memory first), and a DOS older than 2.0 (DOSBox's VER SET
# reports one). Each case checks the first line of standard output, that
# nothing reached the screen (standard error), and the exit code.
#
#   startup_test.sh DOS_BUILD_DIR
#
# Exit status 0 when every case holds, 1 otherwise, 77 (skipped) without
# dosbox or the DOS build.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=dosbox_lib.sh
source "$here/dosbox_lib.sh"
dos_build="$(realpath "$1")"

require_dosbox
require_dos_programs "$dos_build"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# run_case NAME BEFORE AFTER FIRST_LINE CODE [ARGS SCREEN]
#   BEFORE, AFTER  DOS commands around the run ("" for none)
#   FIRST_LINE     the first line of standard output
#   CODE           the exit code, or "-" where DOS has none to give
#   ARGS           the command line ("" for none)
#   SCREEN         what standard error puts on the screen ("" for nothing)
run_case() {
  local name="$1" before="$2" after="$3" first_line="$4" code="$5"
  local args="${6:-}" screen="${7:-}"
  local dir="$work/$name"
  mkdir -p "$dir"
  cp "$dos_build/PELKCONV.COM" "$dos_build/SCRDUMP.COM" "$dir/"
  # Enough answers for a whole run in an empty directory, should it start.
  printf '\rn\rn\rn\rn\rn\rn\rn\rn\r' >"$dir/KEYS"
  {
    printf '@echo off\r\ncls\r\n'
    [ -n "$before" ] && printf '%s\r\n' "$before"
    printf '\\PELKCONV.COM %s < \\KEYS > \\OUT.TXT\r\n' "$args"
    errorlevel_batch '\CODE.TXT'
    [ -n "$after" ] && printf '%s\r\n' "$after"
    printf '\\SCRDUMP.COM \\SCREEN.TXT\r\nexit\r\n'
  } >"$dir/RUN.BAT"
  dosbox_conf "$dir/dosbox.conf" "mount c $dir" "c:" "RUN.BAT"
  run_dosbox "$dir/dosbox.conf" 60
  if [ ! -f "$dir/SCREEN.TXT" ]; then
    echo "FAILED: $name: the DOS run did not finish"
    failures=$((failures + 1))
    return
  fi
  # DOSBox's own commands report on the screen too ("590 kb allocated.",
  # "Used memory freed."):
  # only the program's lines count.
  local seen got_code line
  seen="$(tr -d '\r' <"$dir/SCREEN.TXT" | grep -v '^$' | grep -v -e ' kb \(allocated\|freed\)\.$' -e '^Used memory freed\.$' |
    paste -sd '|')"
  line="$(head -1 "$dir/OUT.TXT" | tr -d '\r')"
  got_code="$(tr -d '\r\n ' <"$dir/CODE.TXT")"
  local problems=""
  [ "$line" = "$first_line" ] || problems+=" output [$line]"
  [ "$seen" = "$screen" ] || problems+=" screen [$seen]"
  [ "$code" = "-" ] || [ "$got_code" = "$code" ] || problems+=" exit code $got_code"
  if [ -z "$problems" ]; then
    echo "as expected: $name (exit $got_code, output [$line])"
  else
    echo "FAILED: $name:$problems"
    failures=$((failures + 1))
  fi
}

title="Pelk version 11 to version 12 converter 1 Nov 89"
# DOSBox leaves about 632 KB of conventional memory free; LOADFIX -F gives
# back what LOADFIX took.
run_case memory-short 'loadfix -590' 'loadfix -f' "Pelk: Not Enough memory" 1
run_case memory-enough 'loadfix -550' 'loadfix -f' "$title" 0
# DOS 1 has no exit codes: the program ends the only way DOS 1 knows.
run_case dos-1 'ver set 1 0' 'ver set 5 0' "Pelk: DOS 2.0 or later is needed" -
run_case dos-2 'ver set 2 0' 'ver set 5 0' "$title" 0
# No dry run in this build: it says so, and nothing runs (no title).
run_case dry-run '' '' '' 2 --dry-run \
  'Pelk: --dry-run is not in the DOS build, which has no room for it'

if [ "$failures" -eq 0 ]; then
  echo "all start-up cases as expected"
  exit 0
fi
echo "$failures case(s) failed"
exit 1
