#!/usr/bin/env bash
# The host contract on the DOS host: CONTRACT.COM runs under DOSBox,
# headless, in a fresh directory mounted as drive C, its lines going to a
# file. Passes when it ran to its summary line, no check failed and its exit
# code is 0.
#
#   contract_test.sh DOS_BUILD_DIR
#
# Exit status 0 when every check held, 1 otherwise, 77 (skipped) without
# dosbox or the DOS build.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=dosbox_lib.sh
source "$here/dosbox_lib.sh"
dos_build="$(realpath -m "$1")"

require_dosbox
require_dos_programs "$dos_build" CONTRACT.COM

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$dos_build/CONTRACT.COM" "$work/c/"
{
  printf '@echo off\r\n'
  printf 'CONTRACT.COM > OUT.TXT\r\n'
  errorlevel_batch 'CODE.TXT'
  printf 'exit\r\n'
} >"$work/c/RUN.BAT"
dosbox_conf "$work/dosbox.conf" "mount c $work/c" "c:" "RUN.BAT"
run_dosbox "$work/dosbox.conf" 120

if [ ! -f "$work/c/CODE.TXT" ]; then
  echo "FAILED: the DOS run did not finish"
  cat "$work/dosbox.conf.log"
  exit 1
fi
tr -d '\r' <"$work/c/OUT.TXT"
code="$(tr -d '\r\n ' <"$work/c/CODE.TXT")"
summary="$(tr -d '\r' <"$work/c/OUT.TXT" | tail -n 1)"
if [ "$code" = 0 ] && [[ "$summary" =~ ^[0-9]+\ passed,\ 0\ failed,\ [0-9]+\ skipped$ ]] &&
  ! grep -q '^FAIL ' "$work/c/OUT.TXT"; then
  exit 0
fi
echo "FAILED: exit code $code, last line [$summary]"
exit 1
