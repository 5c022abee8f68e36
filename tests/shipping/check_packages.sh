#!/usr/bin/env bash
# Makes and checks the packages a user downloads: the Debian package and the
# tarball of a POSIX build, the Windows zip and the DOS zip.
#
#   check_packages.sh POSIX_BUILD WINDOWS_BUILD DOS_BUILD
#
# POSIX_BUILD is configured and built (its make-installation writes the
# sample installation); WINDOWS_BUILD and DOS_BUILD are built with the
# toolchain files of cmake/. The .deb must list what the README promises,
# pass lintian without errors or warnings, and its pelkconv, unpacked into
# a temporary root, must convert the sample installation exactly as the
# build's own does. The zips must hold their files under their names, their
# texts in CR LF. Exit status 0 when all holds, 1 otherwise.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
posix="$(realpath "$1")" windows="$(realpath "$2")" dos="$(realpath "$3")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
version="$(sed -n 's/^project(pelkconv VERSION \([0-9.]*\)$/\1/p' "$repo/CMakeLists.txt")"
[ -n "$version" ] || fail "no version in CMakeLists.txt"

# Every line of the file ends in CR LF.
crlf_text() {
  [ -s "$1" ] && [ "$(tr -cd '\n' <"$1" | wc -c)" = "$(grep -c $'\r$' "$1")" ]
}

# ---- Debian package and tarball ----
(cd "$posix" && cpack -G DEB && cpack -G TGZ) >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
arch="$(dpkg --print-architecture)"
deb="$posix/pelkconv_${version}_${arch}.deb"
if [ -f "$deb" ]; then
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | LC_ALL=C sort >"$work/deb.list"
  printf '%s\n' usr/bin/pelkconv usr/share/doc/pelkconv/README.md \
    usr/share/doc/pelkconv/changelog.gz usr/share/doc/pelkconv/copyright \
    usr/share/doc/pelkconv/sample-installation.txt \
    usr/share/man/man1/pelkconv.1.gz | LC_ALL=C sort >"$work/deb.expected"
  diff "$work/deb.expected" "$work/deb.list" || fail "the .deb's files"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's version"
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian"; }
  grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reported errors or warnings"

  # The packaged program converts the sample as the build's own does.
  dpkg-deb -x "$deb" "$work/root"
  keys='V12\ry\ry\ry\ry\ry\ry\rpelk\ry\ry\ry\r'
  for side in deb built; do
    "$posix/make-installation" "$repo/examples/sample-installation.txt" "$work/$side" >/dev/null ||
      fail "make-installation"
  done
  (cd "$work/deb" && printf "$keys" | "$work/root/usr/bin/pelkconv" >"$work/deb.out" 2>&1) ||
    fail "the packaged pelkconv ended with $?"
  (cd "$work/built" && printf "$keys" | "$posix/pelkconv" >"$work/built.out" 2>&1)
  cmp -s "$work/deb.out" "$work/built.out" || fail "the packaged program's transcript"
  diff -r "$work/deb" "$work/built" >/dev/null || fail "the packaged program's files"
  [ -s "$work/deb/V12/CALLER.SYS" ] || fail "the packaged program wrote no CALLER.SYS"
  "$work/root/usr/bin/pelkconv" --version | grep -qx "pelkconv $version" ||
    fail "the packaged program's version"
  zcat "$work/root/usr/share/doc/pelkconv/changelog.gz" | head -n 1 | grep -q "^pelkconv ($version) " ||
    fail "the changelog's newest entry is not $version"
  zcat "$work/root/usr/share/man/man1/pelkconv.1.gz" | grep -q "pelkconv $version" ||
    fail "the packaged manual page's version"
  echo "$(basename "$deb"): $(wc -l <"$work/deb.list") files, lintian clean, the sample converted"
else
  fail "no $(basename "$deb")"
fi
tgz="$posix/pelkconv-$version-Linux.tar.gz"
if [ -f "$tgz" ]; then
  tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort >"$work/tgz.list"
  sed 's|^usr/||' "$work/deb.expected" | diff - "$work/tgz.list" || fail "the tarball's files"
  echo "$(basename "$tgz"): $(wc -l <"$work/tgz.list") files"
else
  fail "no $(basename "$tgz")"
fi

# ---- Windows zip ----
cmake --build "$windows" --target package >"$work/win.log" 2>&1 || { cat "$work/win.log"; fail "the Windows package"; }
zip="$windows/pelkconv-$version-win64.zip"
if [ -f "$zip" ]; then
  unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort >"$work/win.list"
  printf '%s\n' "pelkconv-$version-win64/README.txt" "pelkconv-$version-win64/pelkconv.exe" |
    diff - "$work/win.list" || fail "the Windows zip's files"
  unzip -p "$zip" "pelkconv-$version-win64/README.txt" >"$work/README.txt"
  crlf_text "$work/README.txt" || fail "README.txt is not CR LF text"
  unzip -p "$zip" "pelkconv-$version-win64/pelkconv.exe" >"$work/pelkconv.exe"
  [ "$(head -c 2 "$work/pelkconv.exe")" = MZ ] || fail "pelkconv.exe is not a Windows program"
  echo "$(basename "$zip"): $(tr '\n' ' ' <"$work/win.list")"
else
  fail "no $(basename "$zip")"
fi

# ---- DOS zip ----
zip="$dos/PELKCONV.ZIP"
if [ -f "$zip" ]; then
  unzip -Z1 "$zip" | LC_ALL=C sort >"$work/dos.list"
  printf '%s\n' PELKCONV.COM PELKCONV.TXT | diff - "$work/dos.list" || fail "the DOS zip's files"
  unzip -p "$zip" PELKCONV.TXT >"$work/PELKCONV.TXT"
  crlf_text "$work/PELKCONV.TXT" || fail "PELKCONV.TXT is not CR LF text"
  grep -q '^## DOS' "$work/PELKCONV.TXT" || fail "PELKCONV.TXT lacks the README's DOS part"
  unzip -p "$zip" PELKCONV.COM | cmp -s - "$dos/PELKCONV.COM" || fail "PELKCONV.COM in the zip"
  echo "PELKCONV.ZIP: $(tr '\n' ' ' <"$work/dos.list")"
else
  fail "no PELKCONV.ZIP"
fi

if [ "$failures" -eq 0 ]; then
  echo "all packages made and checked"
  exit 0
fi
exit 1
