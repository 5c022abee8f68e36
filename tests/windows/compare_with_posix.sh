#!/usr/bin/env bash
# Runs the Windows build of pelkconv under wine and the POSIX build natively
# on fresh copies of the same generated installation with the same keys, and
# compares standard output, standard error and exit code byte for byte, and
# every file and directory left behind (names with their case, and bytes).
#
# Run by hand, not by ctest; needs g++-mingw-w64-x86-64, wine and wine64:
#   tests/windows/compare_with_posix.sh
# Environment (all optional):
#   NATIVE_BUILD   POSIX build dir, made if missing     (build-win-native)
#   WIN_BUILD      cross build dir, made if missing     (build-win)
#   DESCRIPTION    installation description    (examples/sample-installation.txt)
#   WINEPREFIX     wine prefix, made if missing         ($WIN_BUILD/wineprefix)
#   KEEP=1         keep the run directories for a look
# Exit status 0 when every case matches, 1 otherwise.
set -uo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
native_build="$(realpath -m "${NATIVE_BUILD:-$repo/build-win-native}")"
win_build="$(realpath -m "${WIN_BUILD:-$repo/build-win}")"
description="$(realpath -m "${DESCRIPTION:-$repo/examples/sample-installation.txt}")"
export WINEPREFIX="${WINEPREFIX:-$win_build/wineprefix}"
export WINEDEBUG=-all

die() {
  echo "compare_with_posix: $*" >&2
  exit 2
}

command -v wine >/dev/null || die "wine is not installed (apt-get install wine wine64)"
command -v x86_64-w64-mingw32-g++ >/dev/null ||
  die "the cross compiler is missing (apt-get install g++-mingw-w64-x86-64)"

# ---- builds ----
if [ ! -f "$native_build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$native_build" -DPELK_TESTS=OFF >/dev/null || die "configure native"
fi
cmake --build "$native_build" -j --target pelkconv make-installation step-answers >/dev/null ||
  die "native build failed"
if [ ! -f "$win_build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
    -DPELK_TESTS=OFF >/dev/null || die "configure cross"
fi
cmake --build "$win_build" -j --target pelkconv >/dev/null || die "cross build failed"

# Every wine command below is waited for by itself, never by
# "wineserver -w": that waits for the server of the prefix to end, which a
# persistent server (wineserver -p, or one another run keeps open) never does.
if [ ! -d "$WINEPREFIX" ]; then
  wineboot -i >/dev/null 2>&1 || die "wineboot could not make $WINEPREFIX"
fi

work="$(mktemp -d)"
if [ "${KEEP:-0}" = 1 ]; then
  echo "run directories kept in $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# Every entry of a tree as a "type name size" line; diff -r compares bytes.
describe_tree() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p %s\n' | LC_ALL=C sort)
}

failures=0

# run_case NAME KEYS INPUT POSIX_ENV WINDOWS_ENV [ARG]
#   KEYS   the keystrokes, with printf's backslash escapes (\r)
#   INPUT  pipe or file: how the keys reach standard input
#   *_ENV  blank-separated NAME=value entries for that side ("" for none)
#   ARG    the command line's one argument, if any
run_case() {
  local name="$1" keys="$2" input="$3" posix_env="$4" windows_env="$5"
  local -a args=()
  [ -n "${6:-}" ] && args=("$6")
  local dir="$work/$name"
  mkdir -p "$dir"
  printf '%b' "$keys" >"$dir/keys"
  local side
  for side in posix windows; do
    "$native_build/make-installation" "$description" "$dir/$side" ||
      die "make-installation failed"
    local -a cmd env_entries
    if [ "$side" = posix ]; then
      cmd=("$native_build/pelkconv" "${args[@]}")
      read -ra env_entries <<<"$posix_env"
    else
      cmd=(wine "$win_build/pelkconv.exe" "${args[@]}")
      read -ra env_entries <<<"$windows_env"
    fi
    (
      cd "$dir/$side" || exit 2
      unset SWITCHAR "${!PELK_DRIVE_@}"
      if [ "$input" = pipe ]; then
        # shellcheck disable=SC2002 # a pipe, not a file, on purpose
        cat "$dir/keys" | env "${env_entries[@]}" timeout 120 "${cmd[@]}"
      else
        env "${env_entries[@]}" timeout 120 "${cmd[@]}" <"$dir/keys"
      fi >"$dir/$side.out" 2>"$dir/$side.err"
      echo $? >"$dir/$side.code"
    )
    describe_tree "$dir/$side" >"$dir/$side.tree"
    # A dry run's free space is the file system's at that moment.
    sed -i 's/which has [0-9]* bytes free/which has N bytes free/' "$dir/$side.out"
  done

  local problems=""
  cmp -s "$dir/posix.out" "$dir/windows.out" || problems+=" stdout"
  cmp -s "$dir/posix.err" "$dir/windows.err" || problems+=" stderr"
  cmp -s "$dir/posix.code" "$dir/windows.code" || problems+=" exit-code"
  cmp -s "$dir/posix.tree" "$dir/windows.tree" || problems+=" file-names"
  diff -r "$dir/posix" "$dir/windows" >/dev/null || problems+=" file-bytes"
  if [ -z "$problems" ]; then
    echo "same: $name (exit $(cat "$dir/posix.code"), $(wc -c <"$dir/posix.out") bytes" \
      "of output, $(wc -l <"$dir/posix.tree") entries)"
  else
    echo "DIFFERENT: $name:$problems"
    diff "$dir/posix.tree" "$dir/windows.tree" | head -20
    cmp "$dir/posix.out" "$dir/windows.out" 2>&1 | head -2
    diff -r "$dir/posix" "$dir/windows" | head -10
    failures=$((failures + 1))
  fi
}

# The directory answer, then the steps' answers, in the driver's step order.
all_n="\\r$("$native_build/step-answers" none)"
steps_y="$("$native_build/step-answers" all)"
all_y="\\r$steps_y"

run_case all-n "$all_n" pipe "" ""
run_case all-y "$all_y" pipe "" ""
# A missing subdirectory made on request: the typed spelling of the
# directory, created files in upper case, copies of every text file.
run_case subdirectory-y "v12\\ry\\r$steps_y" pipe "" ""
# The same typed with a trailing backslash, which CreateDirectory takes.
run_case subdirectory-bs 'v12\\\ry\r'"$steps_y" pipe "" ""
# "." as the output directory: the unchanged text files would be copied onto
# themselves, which the same-file test must catch.
run_case same-directory ".\\r$steps_y" pipe "" ""
# Without SWITCHAR the Windows option character is "/", as it is on POSIX
# only when SWITCHAR says so: "new/" then names "new" and no separator.
run_case option-default "new/\\ry\\r$steps_y" pipe "SWITCHAR=/" ""
run_case option-dash "a-b\\ry\\r$steps_y" pipe "SWITCHAR=-" "SWITCHAR=-"
# End of input at a question, from a pipe and from a file.
run_case end-of-input-pipe '\ry\rn\r' pipe "" ""
run_case end-of-input-file '\ry\rn\r' file "" ""
# A dry run: the same transcript and report, and neither tree changed (no
# lock file left on Windows).
run_case dry-run-subdirectory "v12\\ry\\r$steps_y" pipe "" "" --dry-run
run_case dry-run-end-of-input '\ry\ry\ry\r' pipe "" "" --dry-run

# ---- the command line ----
# command_line_case NAME ARGUMENT KIND: exit code and standard error the
# same on both; standard output, by KIND: "same", "version" (POSIX's lines
# in CR LF, the line end of Windows's text files) or "usage" (Windows's own
# text, in CR LF: its quit key, no PELK_DRIVE_<L>). No file is made.
command_line_case() {
  local name="$1" argument="$2" kind="$3" dir="$work/$1"
  mkdir -p "$dir/posix" "$dir/windows"
  (cd "$dir/posix" && unset SWITCHAR "${!PELK_DRIVE_@}" &&
    timeout 60 "$native_build/pelkconv" "$argument" </dev/null \
      >"$dir/posix.out" 2>"$dir/posix.err"
  echo $? >"$dir/posix.code")
  (cd "$dir/windows" && unset SWITCHAR "${!PELK_DRIVE_@}" &&
    timeout 120 wine "$win_build/pelkconv.exe" "$argument" </dev/null \
      >"$dir/windows.out" 2>"$dir/windows.err"
  echo $? >"$dir/windows.code")
  local problems="" opening
  cmp -s "$dir/posix.err" "$dir/windows.err" || problems+=" stderr"
  cmp -s "$dir/posix.code" "$dir/windows.code" || problems+=" exit-code"
  [ -z "$(ls -A "$dir/posix" "$dir/windows" | grep -v ':$' | grep .)" ] || problems+=" files"
  case "$kind" in
    same) cmp -s "$dir/posix.out" "$dir/windows.out" || problems+=" stdout" ;;
    version) sed 's/$/\r/' "$dir/posix.out" | cmp -s - "$dir/windows.out" || problems+=" stdout" ;;
    usage)
      opening="$(printf 'Pelk version 11 to version 12 converter 1 Nov 89\r\nUsage: pelkconv ')"
      if [ "$(head -c "${#opening}" "$dir/windows.out")" != "$opening" ] ||
        grep -q -e 'Ctrl-\\' -e PELK_DRIVE "$dir/windows.out" ||
        ! grep -q Ctrl-Break "$dir/windows.out" ||
        [ "$(tr -cd '\n' <"$dir/windows.out" | wc -c)" != "$(grep -c $'\r$' "$dir/windows.out")" ]; then
        problems+=" stdout"
      fi
      ;;
  esac
  if [ -z "$problems" ]; then
    echo "same: $name (exit $(cat "$dir/posix.code"))"
  else
    echo "DIFFERENT: $name:$problems"
    failures=$((failures + 1))
  fi
}

command_line_case version --version version
command_line_case argument V12 same
command_line_case usage /? usage

if [ "$failures" -eq 0 ]; then
  echo "all cases the same"
  exit 0
fi
echo "$failures case(s) differ"
exit 1
