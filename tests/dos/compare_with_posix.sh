#!/usr/bin/env bash
# Runs PELKCONV.COM under DOSBox and the POSIX build natively on fresh
# copies of the same generated installation with the same keys, and compares
# the transcript (standard output), standard error (read off the DOS screen),
# the exit code and every file and directory left behind, byte for byte. The
# POSIX side runs with SWITCHAR=/, DOS's own option character. The one
# difference allowed is DOS's: a name longer than 8.3 is stored cut
# (V11EVENTS.INI as V11EVENT.INI), so the POSIX names are cut likewise before
# the trees are compared.
#
#   compare_with_posix.sh POSIX_PELKCONV MAKE_INSTALLATION DOS_BUILD_DIR
#
# DOS_BUILD_DIR holds PELKCONV.COM and SCRDUMP.COM. Exit status 0 when every
# case matches, 1 when one differs, 77 (skipped) without dosbox or the DOS
# build. KEEP=1 keeps the run directories for a look.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=dosbox_lib.sh
source "$here/dosbox_lib.sh"

posix_pelkconv="$(realpath "$1")" make_installation="$(realpath "$2")" dos_build="$(realpath "$3")"
sample="$repo/examples/sample-installation.txt"

require_dosbox
require_dos_programs "$dos_build"

work="$(mktemp -d)"
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m"; done
  if [ "${KEEP:-0}" = 1 ]; then echo "run directories kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A small disk of exactly BYTES free for each side, empty: a tmpfs for the
# POSIX run (pages of 4096 bytes) and a FAT floppy image for DOS (clusters
# of 512 bytes), so a whole number of pages fills both at the same byte.
can_mount_tmpfs=""
small_disk_why=""
check_small_disks() {
  [ -n "$can_mount_tmpfs" ] && return
  can_mount_tmpfs=no
  if ! command -v mformat >/dev/null || ! command -v mcopy >/dev/null; then
    small_disk_why="mtools is not installed (apt-get install mtools)"
    return
  fi
  mkdir -p "$work/probe"
  if mount -t tmpfs -o size=4096 tmpfs "$work/probe" 2>/dev/null; then
    umount "$work/probe"
    can_mount_tmpfs=yes
  else
    small_disk_why="cannot mount a tmpfs here (needs root)"
  fi
}

make_small_disks() {
  local posix_dir="$1" image="$2" bytes="$3"
  mkdir -p "$posix_dir"
  mount -t tmpfs -o "size=$bytes" tmpfs "$posix_dir" || return 1
  mounts+=("$posix_dir")
  mformat -C -f 1440 -i "$image" :: || return 1
  local free
  free="$(mdir -i "$image" :: | awk '/bytes free/ {gsub(/ /, ""); sub(/bytesfree/, ""); print}')"
  head -c "$((free - bytes))" /dev/zero >"$work/filler"
  MTOOLS_NO_VFAT=1 mcopy -i "$image" "$work/filler" ::FILLER.BIN || return 1
}

failures=0
skipped=0

# run_case NAME DESCRIPTION KEYS [drive=L] [small=BYTES] [args=TEXT]
#   NAME          at most 8 characters: the case's directory on C:
#   DESCRIPTION   the installation's description file
#   KEYS          the keystrokes, with printf's backslash escapes (\r)
#   drive=L       a second drive L: mounted (PELK_DRIVE_L on POSIX)
#   small=BYTES   drive A: a small disk with exactly BYTES free
#   args=TEXT     the command line (one word on POSIX, the tail on DOS)
#   text=KIND     standard output is the host's own text, not the dialogue:
#                 version (POSIX's lines, in CR LF) or usage (DOS's own)
run_case() {
  local name="$1" description="$2" keys="$3"
  shift 3
  local dir="$work/$name" drive="" small="" args="" text=""
  local option
  for option in "$@"; do
    case "$option" in
      drive=*) drive="${option#drive=}" ;;
      small=*) small="${option#small=}" ;;
      args=*) args="${option#args=}" ;;
      text=*) text="${option#text=}" ;;
    esac
  done
  mkdir -p "$dir/posix" "$dir/dos/V11"
  printf '%b' "$keys" >"$dir/keys"
  if ! "$make_installation" "$description" "$dir/posix" >/dev/null ||
    ! "$make_installation" "$description" "$dir/dos/V11" >/dev/null; then
    echo "DIFFERENT: $name: make-installation failed"
    failures=$((failures + 1))
    return
  fi

  local -a posix_env=(SWITCHAR=/) mount_lines=()
  if [ -n "$drive" ]; then
    mkdir -p "$dir/posix-$drive" "$dir/dos-$drive"
    posix_env+=("PELK_DRIVE_$drive=$dir/posix-$drive")
    mount_lines+=("mount $drive $dir/dos-$drive")
  fi
  if [ -n "$small" ]; then
    check_small_disks
    if [ "$can_mount_tmpfs" != yes ]; then
      echo "skipped: $name: $small_disk_why"
      skipped=$((skipped + 1))
      return
    fi
    make_small_disks "$dir/posix-A" "$dir/floppy.img" "$small" || {
      echo "DIFFERENT: $name: could not make the small disks"
      failures=$((failures + 1))
      return
    }
    posix_env+=("PELK_DRIVE_A=$dir/posix-A")
    mount_lines+=("imgmount a $dir/floppy.img -t floppy")
  fi

  (
    cd "$dir/posix" || exit 2
    unset SWITCHAR "${!PELK_DRIVE_@}"
    env "${posix_env[@]}" timeout 60 "$posix_pelkconv" ${args:+"$args"} <"$dir/keys" \
      >"$dir/posix.out" 2>"$dir/posix.err"
    echo $? >"$dir/posix.code"
  )

  cp "$dos_build/PELKCONV.COM" "$dos_build/SCRDUMP.COM" "$dir/keys" "$dir/dos/"
  {
    printf '@echo off\r\ncls\r\ncd \\V11\r\n'
    printf '\\PELKCONV.COM %s < \\KEYS > \\OUT.TXT\r\n' "$args"
    errorlevel_batch '\CODE.TXT'
    # What reached the screen: standard error alone, since output went to
    # the file.
    printf '\\SCRDUMP.COM \\SCREEN.TXT\r\n'
    printf 'exit\r\n'
  } >"$dir/dos/RUN.BAT"
  dosbox_conf "$dir/dosbox.conf" "mount c $dir/dos" "${mount_lines[@]}" \
    "c:" "RUN.BAT"
  run_dosbox "$dir/dosbox.conf" 60

  if [ -n "$small" ]; then
    rm -f "$work/filler"
    mkdir -p "$dir/dos-A"
    MTOOLS_NO_VFAT=1 mcopy -s -n -m -i "$dir/floppy.img" '::*' "$dir/dos-A/" 2>/dev/null
    rm -f "$dir/dos-A/FILLER.BIN"
  fi

  if [ ! -f "$dir/dos/CODE.TXT" ]; then
    echo "DIFFERENT: $name: the DOS run did not finish"
    failures=$((failures + 1))
    return
  fi
  tr -d '\r\n ' <"$dir/dos/CODE.TXT" >"$dir/dos.code"
  echo >>"$dir/dos.code"
  # The screen after the run, without the blank rows: standard error.
  # A line longer than the screen's 80 columns shows on two rows: the rows
  # are compared joined.
  awk '{sub(/\r$/, "")} NF {printf "%s", $0}' "$dir/dos/SCREEN.TXT" >"$dir/dos.err"
  awk '{sub(/\r$/, "")} NF {printf "%s", $0}' "$dir/posix.err" >"$dir/posix.err.lines"

  local problems="" tree side
  case "$text" in
    version)
      sed 's/$/\r/' "$dir/posix.out" | cmp -s - "$dir/dos/OUT.TXT" || problems+=" stdout"
      ;;
    usage)
      # DOS's own usage text, in CR LF: none of what only the other hosts
      # have (the quit key, PELK_DRIVE_<L>, SWITCHAR), and the dry run's
      # line says the DOS build has none.
      local opening
      opening="$(printf 'Pelk version 11 to version 12 converter 1 Nov 89\r\nUsage: pelkconv ')"
      if [ "$(head -c "${#opening}" "$dir/dos/OUT.TXT")" != "$opening" ] ||
        grep -q -e 'Ctrl-\\' -e PELK_DRIVE -e SWITCHAR "$dir/dos/OUT.TXT" ||
        ! grep -q "DOS's own" "$dir/dos/OUT.TXT" ||
        ! grep -q 'pelkconv --dry-run    not in the DOS build' "$dir/dos/OUT.TXT" ||
        [ "$(tr -cd '\n' <"$dir/dos/OUT.TXT" | wc -c)" != "$(grep -c $'\r$' "$dir/dos/OUT.TXT")" ]; then
        problems+=" stdout"
      fi
      ;;
    *) cmp -s "$dir/posix.out" "$dir/dos/OUT.TXT" || problems+=" stdout" ;;
  esac
  cmp -s "$dir/posix.err.lines" "$dir/dos.err" || problems+=" stderr"
  cmp -s "$dir/posix.code" "$dir/dos.code" || problems+=" exit-code"
  for tree in "" "-$drive" "-${small:+A}"; do
    [ "$tree" = "-" ] && continue
    if [ "$tree" = "" ]; then
      copy_as_dos "$dir/posix" "$dir/posix83"
      side="$dir/dos/V11"
      tree="83"
    else
      copy_as_dos "$dir/posix$tree" "$dir/posix83$tree"
      side="$dir/dos$tree"
      tree="83$tree"
    fi
    describe_tree "$dir/posix$tree" >"$dir/posix.tree"
    describe_tree "$side" >"$dir/dos.tree"
    cmp -s "$dir/posix.tree" "$dir/dos.tree" || problems+=" file-names${tree#83}"
    diff -r "$dir/posix$tree" "$side" >/dev/null || problems+=" file-bytes${tree#83}"
  done
  if [ -z "$problems" ]; then
    echo "same: $name (exit $(cat "$dir/posix.code"), $(wc -c <"$dir/posix.out") bytes" \
      "of output, $(find "$dir/posix" -mindepth 1 | wc -l) entries)"
  else
    echo "DIFFERENT: $name:$problems"
    diff "$dir/posix.tree" "$dir/dos.tree" | head -10
    cmp "$dir/posix.out" "$dir/dos/OUT.TXT" 2>&1 | head -2
    diff "$dir/posix.err.lines" "$dir/dos.err" | head -6
    failures=$((failures + 1))
  fi
}

# ---- installations beyond the sample ----

# The sample with a second batch file in a subdirectory.
with_batch_dir="$work/with-batch-dir.txt"
{
  cat "$sample"
  printf 'text BOARD\\START.BAT\n  |echo off\n  |pelk_e 5/i /y %%1 3/j\n  |if errorlevel 5 goto done\n  |:done\nend\n'
} >"$with_batch_dir"

# Enough callers that CALLER.SYS outgrows a small disk.
many_callers="$work/many-callers.txt"
{
  for ((n = 0; n < 120; n++)); do
    printf 'user USER.BBS\n  name CALLER %d\n  second-text Town %d\n  privilege %d\n  pair 0 1 %d\nend\n' \
      "$n" "$n" $((n % 7 * 10)) $((n + 3))
  done
} >"$many_callers"

# Two text files to copy: one of 3968 bytes (one tmpfs page, eight FAT
# clusters), one of three copy chunks of 10240. A disk of 24576 bytes takes
# the first and two chunks of the second and is then exactly full on both
# sides. (DOSBox's FAT code gives a file that ends exactly at a cluster's end
# one cluster more, so the first file does not.)
two_texts="$work/two-texts.txt"
{
  printf 'text NEWUSER1.BBS\n'
  for i in $(seq 62); do printf '  |%-62s\n' "Welcome line $i"; done
  printf 'end\ntext NEWUSER2.BBS\n'
  for i in $(seq 480); do printf '  |%-62s\n' "Second text line $i"; done
  printf 'end\n'
} >"$two_texts"

# Directories where v11 files belong: each is refused, with a report.
directories="$work/directories.txt"
printf 'directory USER.BBS\ndirectory SCHED.BBS\ntext PELK.BAT\n  |pelk 3/j\nend\n' >"$directories"

# ---- the table ----

# The directory answer, then the steps' answers (step-answers, built beside
# pelkconv, follows the driver's step order; step 5 asks for the batch file's
# name, step 8 copies the text files).
step_answers="$(dirname "$posix_pelkconv")/step-answers"
[ -x "$step_answers" ] || { echo "step-answers is not built beside pelkconv"; exit 1; }
all_n="\\r$("$step_answers" none)"
steps_y="$("$step_answers" all)"
# The two-text installation has no modem file: that step then asks nothing.
only_copy="$("$step_answers" --no-modem-file 8)"

run_case all-y "$sample" "\\r$steps_y"
run_case all-n "$sample" "$all_n"
run_case subdir "$sample" "v12\\ry\\r$steps_y"
# With a trailing backslash, which DOS's make-directory call refuses.
run_case subdirbs "$sample" 'v12\\\ry\r'"$steps_y"
run_case samedir "$sample" ".\\r$steps_y"
run_case batpath "$with_batch_dir" "\\r$("$step_answers" --batch $'board\\start\r' 5)"
run_case drive "$sample" "d:\\r$steps_y" drive=D
run_case eof-dir "$sample" ''
run_case eof-make "$sample" 'v12\r'
run_case eof-yn "$sample" '\ry\rn\r'
run_case eof-bat "$sample" '\rn\rn\rn\rn\ry\r'
run_case full-clr "$many_callers" 'a:\rn\ry\r' small=8192
run_case full-cpy "$two_texts" "a:\\r$only_copy" small=24576
# The command line: a stack size that start-up refuses, one it accepts.
run_case dirs "$directories" "\\r$steps_y"
run_case stack-no "$sample" "$all_n" args==0
run_case stack-ok "$sample" "$all_n" args==4096
# The usage text, asked for in both spellings, the version, and an
# argument the program does not take (a directory given as one).
run_case help "$sample" '' args=--help text=usage
run_case help-dos "$sample" '' args=/? text=usage
run_case version "$sample" '' args=--version text=version
run_case argument "$sample" "$steps_y" args=V12

if [ "$failures" -eq 0 ]; then
  echo "all cases the same ($skipped skipped)"
  exit 0
fi
echo "$failures case(s) differ"
exit 1
