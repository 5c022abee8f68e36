#!/usr/bin/env bash
# Benchmark of one whole conversion of a large v11 installation.
#
#   bench/run.sh [--runs N] [--build-dir DIR] [--callgrind]
#
# Builds pelkconv and make-installation (Release, into build-bench/ unless
# --build-dir names another directory), writes a large installation from a
# description made here (100 areas with their DIR.BBS files, 20,000 callers,
# 5,000 events, a batch file of 5,000 lines, MAIL.SYS, PELKMDM.BBS and the
# fifteen text files of the copy table at 1 MiB each), then converts it with
# piped keys, answering every question. It reports:
#   - wall time, the best of N runs (default 5);
#   - peak resident memory, from GNU time (/usr/bin/time, Debian package
#     "time"), skipped when that is missing;
#   - platform calls of one run, from strace -c -f, skipped when strace is
#     missing;
#   - with --callgrind, the instructions of one run counted by valgrind.
# Every run must exit with 0 and leave CALLER.SYS of 20,000 x 222 bytes and
# byte-exact copies of the text files, or the script fails.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=5
build="$repo/build-bench"
callgrind=0

usage() {
  sed -n '2,4p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit "$1"
}

while [ $# -gt 0 ]; do
  case "$1" in
    --runs)
      [ $# -ge 2 ] || usage 2
      runs="$2"
      shift 2
      ;;
    --build-dir)
      [ $# -ge 2 ] || usage 2
      build="$(mkdir -p "$2" && cd "$2" && pwd)"
      shift 2
      ;;
    --callgrind)
      callgrind=1
      shift
      ;;
    -h | --help) usage 0 ;;
    *) usage 2 ;;
  esac
done
case "$runs" in
  '' | *[!0-9]* | 0)
    echo "bench: --runs takes a number from 1 up" >&2
    exit 2
    ;;
esac

users=20000
events=5000
batch_lines=5000
text_lines=16384 # 62 characters and CR LF a line: 1 MiB a file

fail() {
  echo "bench: $*" >&2
  exit 1
}

# ------------------------------------------------------------------ build
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELK_TESTS=OFF \
    >/dev/null
fi
cmake --build "$build" -j --target pelkconv make-installation >/dev/null
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ "$build_type" = Release ] ||
  echo "bench: note: $build is a $build_type build, not Release" >&2
pelkconv="$build/pelkconv"

# ------------------------------------------------------------ description
# Written with awk: the shell alone would take minutes for 20,000 records.
describe() {
  awk -v users="$users" -v events="$events" -v batch_lines="$batch_lines" \
    -v text_lines="$text_lines" '
  BEGIN {
    print "# Large installation for bench/run.sh; written by the script."
    # Areas: each of 0 to 99 has a message area and a file area, and
    # every area directory has its DIR.BBS.
    split("-2 0 2 4 6 10 3", privs, " ")
    for (a = 0; a < 100; a++) {
      name = (a == 0) ? "SYSTEM.BBS" : ("SYSTEM" a ".BBS")
      printf "directory MSGS\\AREA%d\ndirectory FILES\\AREA%d\n", a, a
      printf "area %s\n", name
      if (a == 0) print "  callers 181072\n  quote-position 3200"
      printf "  privilege %d\n", privs[a % 7 + 1]
      printf "  message-path MSGS\\AREA%d\\\n", a
      printf "  upload-path FILES\\UPLOADS\\\n"
      printf "  download-path FILES\\AREA%d\\\n", a
      printf "  flags %d\nend\n", a % 3 == 0
      printf "text MSGS\\AREA%d\\DIR.BBS\n  |Message area %d, talk of all kinds\n", a, a
      print "  |second line, not read\n  bytes \"\\x1A\"\nend"
      printf "text FILES\\AREA%d\\DIR.BBS\n  |File area %d: programs and texts\n", a, a
      printf "  |FILE%04d.ARC  a file\nend\n", a
    }
    print "directory FILES\\UPLOADS"

    # Callers: names of varying length, so that bytes carry over behind
    # shorter texts as they do on a real list.
    split("-2 0 2 4 6 10 3 -1", uprivs, " ")
    split("2 4 6 0", codes, " ")
    for (u = 0; u < users; u++) {
      print "user USER.BBS"
      printf "  name CALLER %05d%s\n", u, substr(" OF THE HARBOR LIGHTS", 1, u % 22)
      printf "  second-text Town %d\n", u % 977
      printf "  third-text PW%06d\n", (u * 7919) % 1000000
      printf "  fourth-text 555-%04d\n", u % 10000
      for (p = 0; p < 10; p++)
        if ((u + p) % 3 != 0) printf "  pair %d %d %d\n", p, (u + p) % 300, (u * 31 + p) % 65536
      printf "  word-128 %d\n  setting-code %d\n", u % 65536, codes[u % 4 + 1]
      printf "  word-134 %d\n  word-136 %d\n  word-138 %d\n", u % 16, 40 + u % 41, u % 2
      printf "  privilege %d\n", uprivs[u % 8 + 1]
      printf "  word-162 %d\n  word-166 %d\n  word-168 %d\n", u % 5000, u % 700, u % 50
      printf "  word-170 %d\n  word-172 %d\n", u % 7, 20 + u % 10
      printf "  byte-174 %d\n  byte-175 %d\n", 20 + u % 30, 40 + u % 41
      printf "  word-176 %d\n  word-178 %d\nend\n", u % 100, u % 9
    }

    # Events: every day, every tag kind, all three states.
    split("X Y Z A B C", tags, " ")
    split("1 1 1 -1 0", states, " ")
    for (e = 0; e < events; e++) {
      print "event SCHED.BBS"
      printf "  day %d\n  hour %d\n  minute %d\n", e % 8, e % 24, (e * 7) % 60
      printf "  length %d\n  state %d\n", 15 + e % 120, states[e % 5 + 1]
      printf "  errorlevel %d\n  tag %s\nend\n", e % 250, tags[e % 6 + 1]
    }

    # The batch file: a program line every fourth line, among plain ones.
    print "text PELK.BAT\n  |echo off"
    for (b = 1; b < batch_lines; b++) {
      if (b % 4 == 1)
        printf "  |pelk_e %d/j 60/f 90/l /y %%1 %d/i 30/s 45/d 2/g /m /u /2 /p\n", b % 10, b % 200
      else if (b % 4 == 3)
        printf "  |  PELK_E 7/k 2/v %%2 %d/i\n", b % 9
      else
        printf "  |rem line %d of the start-up batch file\n", b
    }
    print "end"

    print "node MAIL.SYS\n  node 12\n  net 345\n  alt-node 13\n  alt-net 345\nend"
    print "text PELKMDM.BBS\n  |ATZ S0=0 &C1 &D2 S7=45\nend"

    # The fifteen sources of the copy table, 1 MiB each.
    n = split("NEWUSER1.BBS NEWUSER2.BBS QNEWUSER.BBS ANEWUSER.BBS BULLETIN.BBS " \
              "QUESTION.BBS ANSWERS.BBS YELL.BBS WELCOME1.BBS WELCOME2.BBS " \
              "NOPWD.BBS DNLDL.BBS QUOTES.BBS MAILER.LOG SYSOP.LOG", texts, " ")
    for (t = 1; t <= n; t++) {
      printf "text %s\n", texts[t]
      for (l = 0; l < text_lines; l++)
        printf "  |%-12s line %06d: the quick brown fox jumps over dog\n", texts[t], l
      print "end"
    }
  }'
}

# Source and copy names of the copy table, to check the copies.
copies=(NEWUSER1.BBS:NEWCLR1.BBS NEWUSER2.BBS:NEWCLR2.BBS
  QNEWUSER.BBS:NEWCLR.QST ANEWUSER.BBS:NEWCLR.ANS BULLETIN.BBS:BULLETIN.1
  QUESTION.BBS:MAINSECT.QST ANSWERS.BBS:MAINSECT.ANS YELL.BBS:PAGE.BBS
  WELCOME1.BBS:WELCOME1.BBS WELCOME2.BBS:WELCOME2.BBS NOPWD.BBS:NOPWD.BBS
  DNLDL.BBS:DNLDL.BBS QUOTES.BBS:QUOTES.BBS MAILER.LOG:PELKNET.LOG
  SYSOP.LOG:PELK.LOG)

data="$build/bench-data"
install="$data/installation"
mkdir -p "$data"
describe >"$data/description.new"
if [ -d "$install" ] && cmp -s "$data/description.new" "$data/description.txt"; then
  rm "$data/description.new"
else
  mv "$data/description.new" "$data/description.txt"
  rm -rf "$install"
  "$build/make-installation" "$data/description.txt" "$install"
fi
input_bytes="$(find "$install" -type f ! -path "$install/V12/*" -printf '%s\n' |
  awk '{ s += $1 } END { print s }')"

# Output directory V12, created; every step yes; the batch file PELK.
printf 'V12\ry\ry\ry\ry\ry\ry\rpelk\ry\ry\ry\r' >"$data/keys"

# One conversion, under the command given (possibly none), checked.
convert() {
  rm -rf "$install/V12"
  local rc=0
  (cd "$install" && "$@" "$pelkconv" <"$data/keys" >"$data/transcript" \
    2>"$data/stderr") || rc=$?
  [ "$rc" -eq 0 ] || fail "pelkconv exited with $rc (see $data/stderr)"
  local size
  size="$(stat -c %s "$install/V12/CALLER.SYS" 2>/dev/null || echo missing)"
  [ "$size" = $((users * 222)) ] ||
    fail "CALLER.SYS is $size bytes, not $((users * 222))"
  local pair
  for pair in "${copies[@]}"; do
    cmp -s "$install/${pair%%:*}" "$install/V12/${pair##*:}" ||
      fail "V12/${pair##*:} is not a copy of ${pair%%:*}"
  done
}

# Wall time: best of N.
best=""
for ((i = 0; i < runs; i++)); do
  start="${EPOCHREALTIME//[!0-9]/}"
  convert
  end="${EPOCHREALTIME//[!0-9]/}"
  us=$((end - start))
  if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best="$us"; fi
done
wall="$(printf '%d.%03d s' $((best / 1000000)) $((best % 1000000 / 1000)))"

if [ -x /usr/bin/time ]; then
  convert /usr/bin/time -v -o "$data/time.txt"
  rss="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$data/time.txt") KiB"
else
  rss="skipped (no GNU time: apt-get install time)"
fi

calls=()
if command -v strace >/dev/null; then
  convert strace -c -f -o "$data/strace.txt"
  for name in read write lseek openat close total; do
    n="$(awk -v s="$name" '$NF == s && $4 ~ /^[0-9]+$/ { print $4 }' \
      "$data/strace.txt")"
    calls+=("$name:${n:-0}")
  done
else
  calls+=("all:skipped (no strace)")
fi

if [ "$callgrind" -eq 1 ]; then
  convert valgrind --tool=callgrind --callgrind-out-file="$data/callgrind.out"
  instructions="$(sed -n 's/^==[0-9]*== Collected : //p' "$data/stderr")"
fi

# ------------------------------------------------------------------ table
row() { printf '  %-34s %s\n' "$1" "$2"; }
echo "pelkconv bench: $users callers, $events events, $batch_lines batch lines," \
  "100 areas, 15 text files of 1 MiB"
row "input" "$(printf "%'d" "$input_bytes" 2>/dev/null || echo "$input_bytes") bytes"
row "wall time (best of $runs)" "$wall"
row "peak resident memory" "$rss"
for c in "${calls[@]}"; do
  row "platform calls: ${c%%:*}" "${c#*:}"
done
[ "$callgrind" -eq 0 ] || row "instructions (callgrind)" "$instructions"
