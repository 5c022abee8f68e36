#!/usr/bin/env bash
# `cmake --install BUILD --prefix DIR` installs exactly the program, its
# manual page and its documents, as the README says, and the installed
# program runs: its version, and a conversion of the sample installation
# with every step answered, which writes what the build's program writes;
# the changelog's newest entry is that version.
#
#   install_test.sh BUILD_DIR MAKE_INSTALLATION SAMPLE_DESCRIPTION
#
# KEEP=1 keeps the temporary root for a look.
set -uo pipefail
build="$(realpath "$1")" make_installation="$(realpath "$2")" sample="$(realpath "$3")"

root="$(mktemp -d)"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

if ! "${CMAKE:-cmake}" --install "$build" --prefix "$root/usr" >"$root/install.log" 2>&1; then
  cat "$root/install.log"
  exit 1
fi

expected="bin/pelkconv
share/doc/pelkconv/README.md
share/doc/pelkconv/changelog
share/doc/pelkconv/copyright
share/doc/pelkconv/sample-installation.txt
share/man/man1/pelkconv.1"
installed="$(cd "$root/usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
[ "$installed" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$installed"))"
[ -x "$root/usr/bin/pelkconv" ] || fail "bin/pelkconv is not executable"

version="$("$root/usr/bin/pelkconv" --version)"
[ "$version" = "$("$build/pelkconv" --version)" ] &&
  grep -qx 'pelkconv [0-9]*\.[0-9]*\.[0-9]*' <<<"$(sed -n 2p <<<"$version")" ||
  fail "the installed program's version: $version"

# The changelog's newest entry is the version the program says it is.
number="$(sed -n 's/^pelkconv //p' <<<"$version")"
head -n 1 "$root/usr/share/doc/pelkconv/changelog" | grep -q "^pelkconv ($number) " ||
  fail "the changelog's newest entry is not $number: $(head -n 1 "$root/usr/share/doc/pelkconv/changelog")"

keys='V12\ry\ry\ry\ry\ry\ry\rpelk\ry\ry\ry\r'
for side in installed built; do
  "$make_installation" "$sample" "$root/$side" >/dev/null || fail "make-installation"
done
(cd "$root/installed" && printf "$keys" | "$root/usr/bin/pelkconv" >"$root/installed.out" 2>&1)
code=$?
(cd "$root/built" && printf "$keys" | "$build/pelkconv" >"$root/built.out" 2>&1)
[ "$code" -eq 0 ] || fail "the installed program ended with $code"
[ -s "$root/installed/V12/CALLER.SYS" ] || fail "no V12/CALLER.SYS written"
cmp -s "$root/installed.out" "$root/built.out" || fail "the transcripts differ"
diff -r "$root/installed" "$root/built" >/dev/null || fail "the files written differ"

if [ "$failures" -eq 0 ]; then
  echo "installed: $(echo $installed); the sample converted, $(ls "$root/installed/V12" | wc -l) files in V12"
  exit 0
fi
exit 1
