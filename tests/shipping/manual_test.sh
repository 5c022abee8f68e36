#!/usr/bin/env bash
# Keeps the manual page in step with the program: every exit code the
# program can give (src/support/exit_codes.h, and 130 for the interrupt) is
# a tag of EXIT STATUS, every environment variable a host reads
# (src/platform/environment.h) is one of ENVIRONMENT, and both stand in
# `pelkconv --help` too; the page carries the program's version and every
# section a user looks for, groff finds nothing to warn about, and man
# shows it.
#
#   manual_test.sh SOURCE_DIR MANUAL_PAGE PELKCONV
#
# Exit status 0 when all holds, 1 when something does not, 77 (skipped)
# without groff.
set -uo pipefail
source_dir="$1" page="$2" pelkconv="$3"

if ! command -v groff >/dev/null; then
  echo "skipped: groff is not installed (apt-get install groff)"
  exit 77
fi

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The lines of one section (.SH NAME up to the next .SH).
section() {
  awk -v name="$1" '/^\.SH / {inside = ($0 == ".SH " name); next} inside' "$page"
}

usage="$("$pelkconv" --help)" || fail "pelkconv --help ended with $?"

codes="$(sed -n 's/^ *kExit[A-Za-z]* = \([0-9][0-9]*\),.*/\1/p' \
  "$source_dir/src/support/exit_codes.h")"
[ -n "$codes" ] || fail "no exit codes found in src/support/exit_codes.h"
for code in $codes 130; do
  section "EXIT STATUS" | grep -qx "\.B $code" ||
    fail "exit code $code is not a tag of EXIT STATUS"
  grep -q "^  $code " <<<"$usage" || fail "exit code $code is not in --help"
done

variables="$(sed -n 's/^inline constexpr char k[A-Za-z]*Variable\[\] = "\([A-Z_]*\)";/\1/p' \
  "$source_dir/src/platform/environment.h")"
[ -n "$variables" ] || fail "no variables found in src/platform/environment.h"
for variable in $variables; do
  section ENVIRONMENT | grep -q "^\.B[I]* $variable" ||
    fail "$variable is not a tag of ENVIRONMENT"
  grep -q "$variable" <<<"$usage" || fail "$variable is not in --help"
done
# A host that reads a variable by a name of its own bypasses that list.
if grep -rnE 'getenv\("|GetEnvironmentVariableA?\("' "$source_dir/src"; then
  fail "a host reads a variable not named in src/platform/environment.h"
fi

version="$("$pelkconv" --version | sed -n 2p)"
head -n 20 "$page" | grep -q "^\.TH PELKCONV 1 .*\"$version\"" ||
  fail "the page's .TH does not carry \"$version\""

for name in NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -qx "\.SH \"*$name\"*" "$page" || fail "no section $name"
done
for file in SYSTEM.BBS USER.BBS SCHED.BBS MAIL.SYS PELKMDM.BBS DIR.BBS \
  PELK.SYS CALLER.SYS V11AREAS.INI V11EVENTS.INI V11PELK.INI PELKV12.BAT; do
  section FILES | grep -q "$file" || fail "FILES does not name $file"
done

warnings="$(groff -ww -mandoc -z "$page" 2>&1)"
[ -z "$warnings" ] || fail "groff -ww: $warnings"

if command -v man >/dev/null; then
  shown="$(MANWIDTH=80 man -l "$page" 2>&1)"
  grep -q "^EXIT STATUS" <<<"$shown" && grep -q "pelkconv - convert" <<<"$shown" ||
    fail "man -l does not show the page: $(head -3 <<<"$shown")"
else
  echo "man is not installed: the page was not shown"
fi

if [ "$failures" -eq 0 ]; then
  echo "the manual page names every exit code ($(echo $codes) 130) and variable ($(echo $variables))"
  exit 0
fi
exit 1
