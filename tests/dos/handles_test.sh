#!/usr/bin/env bash
# Files that exist but that DOS will not open are said, not taken for
# missing ones in silence: under DOSBox, PELKCONV.COM runs from HOLDHND.COM
# with one free handle (DOS's "too many open files" for any second file) on
# the sample installation, every step answered y. Standard error (read off
# the screen) must name each file once with DOS's reason, the files that do
# not exist must not be named, and a step whose input could not be opened
# goes on as for a missing one.
#
#   handles_test.sh MAKE_INSTALLATION DOS_BUILD_DIR
#
# Exit status 0 when it holds, 1 otherwise, 77 (skipped) without dosbox or
# the DOS build.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=dosbox_lib.sh
source "$here/dosbox_lib.sh"
make_installation="$(realpath "$1")" dos_build="$(realpath "$2")"

require_dosbox
require_dos_programs "$dos_build" PELKCONV.COM SCRDUMP.COM HOLDHND.COM

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/V11"
"$make_installation" "$repo/examples/sample-installation.txt" "$work/V11" >/dev/null || exit 1
cp "$dos_build/PELKCONV.COM" "$dos_build/SCRDUMP.COM" "$dos_build/HOLDHND.COM" "$work/"
printf '\ry\ry\ry\ry\ry\rpelk\ry\ry\ry\r' >"$work/KEYS"
{
  printf '@echo off\r\ncls\r\ncd \\V11\r\n'
  printf '\\HOLDHND.COM \\PELKCONV.COM < \\KEYS > \\OUT.TXT\r\n'
  printf '\\SCRDUMP.COM \\SCREEN.TXT\r\nexit\r\n'
} >"$work/RUN.BAT"
dosbox_conf "$work/dosbox.conf" "mount c $work" "c:" "RUN.BAT"
run_dosbox "$work/dosbox.conf" 60
if [ ! -f "$work/SCREEN.TXT" ] || [ ! -f "$work/OUT.TXT" ]; then
  echo "FAILED: the DOS run did not finish"
  exit 1
fi

# Each step holds its output open while it opens its input, or the other
# way round; the area step looks for SYSTEM1.BBS to SYSTEM99.BBS, of which
# four exist.
reason=": Too many open files"
expected="$work/expected"
{
  for name in USER.BBS SYSTEM.BBS SYSTEM1.BBS SYSTEM2.BBS SYSTEM3.BBS SYSTEM5.BBS \
    V11EVENTS.INI PELKV12.BAT V11PELK.INI NEWCLR1.BBS; do
    echo "Pelk: $name could not be opened$reason"
  done
} >"$expected"
tr -d '\r' <"$work/SCREEN.TXT" | grep -v '^$' >"$work/seen"

failures=0
if cmp -s "$expected" "$work/seen"; then
  echo "as expected: standard error names each file that could not be opened, once"
else
  echo "FAILED: standard error is not as expected:"
  diff "$expected" "$work/seen"
  failures=$((failures + 1))
fi
skip_line="v11's USER.BBS doesn't exist, skipping this step"
if tr -d '\r' <"$work/OUT.TXT" | grep -qxF "$skip_line"; then
  echo "as expected: the caller step goes on as for a missing USER.BBS"
else
  echo "FAILED: the transcript lacks: $skip_line"
  failures=$((failures + 1))
fi
exit $((failures > 0))
