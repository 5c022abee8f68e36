#!/usr/bin/env bash
# Benchmark of the converter against the plain copy tools, side by side.
#
#   bench/run.sh [--runs N] [--data-dir DIR] [--build-dir DIR] [--callgrind]
#
# Builds pelkconv, make-installation, step-answers and a small static
# peak-rss helper (Release, into build-bench/ unless --build-dir names
# another directory)
# and writes, under the data directory (DIR, default the build directory's
# bench-data; name one on the file system to measure, e.g. /dev/shm/pelk):
#   - the benchmark installation: 100 areas with their DIR.BBS files,
#     20,000 callers, 5,000 events, a batch file of 5,000 lines, MAIL.SYS,
#     PELKMDM.BBS and the sixteen text files of the copy table at 1 MiB;
#   - callers/: a USER.BBS of 200,000 callers (36 MB), the benchmark's ten
#     times over;
#   - copies/: the sixteen text files at 8 MiB each.
# Then, in N rounds (default 11) whose order alternates, it times
#   - the caller step alone on callers/ against dd bs=512 copying the same
#     USER.BBS, and the caller step on the benchmark's 20,000 callers;
#   - the copy step alone on copies/ against dd bs=10240 and against cp
#     copying the same sixteen files (one dd per file, one cp for all);
#   - the caller step on callers/ in processor time (user and system)
#     against its floor, dd ibs=65536 obs=444 copying the CALLER.SYS it
#     writes (the same writes of 444 bytes), five pairs a round;
#   - a whole conversion of the sample installation in a directory that
#     also holds 200,000 other files (crowded/) against ls -f listing it;
# and prints the medians and the median of the ratios of each round, with
# the getdents64 calls of the crowded conversion against those of ls -f
# (strace). Of one
# whole conversion of the benchmark installation, with every step answered,
# it prints the system calls (strace -c -f: the converter's own process) and
# the peak resident memory (of the converter itself: the helper forks and
# executes it directly; the largest of three runs), and with --callgrind the
# instructions (valgrind).
# Every converter run must exit with 0 and leave whole, byte-exact output
# files, or the script fails.
#
# Needs bash, cmake, g++ (with the static C library, Debian's libc6-dev),
# make, awk, dd, cp, cmp; strace for the system calls (apt-get install
# strace) and valgrind for --callgrind; without them those rows say
# "skipped".
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=11
cpu_pairs=5
build="$repo/build-bench"
data=""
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
    --data-dir)
      [ $# -ge 2 ] || usage 2
      data="$(mkdir -p "$2" && cd "$2" && pwd)"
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
caller_copies=10 # callers/USER.BBS: the benchmark's USER.BBS that many times
text_copies=8    # copies/: each text file that many times over
crowd=200000     # crowded/: other files beside the sample installation
# System calls of a whole conversion before the host read ahead and kept
# directory listings (commit bed9cb4), for the ratio.
calls_before=45930
memory_goal_kib=2048

fail() {
  echo "bench: $*" >&2
  exit 1
}

# ------------------------------------------------------------------ build
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELK_TESTS=OFF \
    >/dev/null
fi
cmake --build "$build" -j8 --target pelkconv make-installation step-answers >/dev/null
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ "$build_type" = Release ] ||
  echo "bench: note: $build is a $build_type build, not Release" >&2
pelkconv="$build/pelkconv"
peak_rss="$build/peak-rss"
if [ ! -x "$peak_rss" ] || [ "$repo/bench/peak_rss.cpp" -nt "$peak_rss" ]; then
  g++ -O2 -static -o "$peak_rss" "$repo/bench/peak_rss.cpp" ||
    fail "cannot build the static peak-rss helper (needs libc6-dev)"
fi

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

    # The sixteen sources of the copy table, 1 MiB each.
    n = split("NEWUSER1.BBS NEWUSER2.BBS QNEWUSER.BBS ANEWUSER.BBS BULLETIN.BBS " \
              "QUESTION.BBS ANSWERS.BBS C.HLP YELL.BBS WELCOME1.BBS WELCOME2.BBS " \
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
  QUESTION.BBS:MAINSECT.QST ANSWERS.BBS:MAINSECT.ANS C.HLP:CHANGE.HLP
  YELL.BBS:PAGE.BBS
  WELCOME1.BBS:WELCOME1.BBS WELCOME2.BBS:WELCOME2.BBS NOPWD.BBS:NOPWD.BBS
  DNLDL.BBS:DNLDL.BBS QUOTES.BBS:QUOTES.BBS MAILER.LOG:PELKNET.LOG
  SYSOP.LOG:PELK.LOG)

# ------------------------------------------------------------ installations
[ -n "$data" ] || data="$build/bench-data"
mkdir -p "$data"
install="$data/installation"
callers="$data/callers"
texts="$data/copies"
describe >"$data/description.new"
if [ -d "$install" ] && cmp -s "$data/description.new" "$data/description.txt"; then
  rm "$data/description.new"
else
  mv "$data/description.new" "$data/description.txt"
  rm -rf "$install" "$callers" "$texts"
  "$build/make-installation" "$data/description.txt" "$install"
fi
if [ ! -f "$callers/USER.BBS" ]; then
  mkdir -p "$callers"
  for ((i = 0; i < caller_copies; i++)); do cat "$install/USER.BBS"; done \
    >"$callers/USER.BBS.new"
  mv "$callers/USER.BBS.new" "$callers/USER.BBS"
fi
if [ ! -f "$texts/done" ]; then
  mkdir -p "$texts"
  for pair in "${copies[@]}"; do
    for ((i = 0; i < text_copies; i++)); do cat "$install/${pair%%:*}"; done \
      >"$texts/${pair%%:*}"
  done
  touch "$texts/done"
fi
# The sample installation alone and among $crowd other files, made once.
sample="$data/sample"
crowded="$data/crowded"
if [ ! -f "$crowded/done" ] ||
  [ "$repo/examples/sample-installation.txt" -nt "$crowded/done" ]; then
  rm -rf "$sample" "$crowded"
  "$build/make-installation" "$repo/examples/sample-installation.txt" "$sample"
  "$build/make-installation" "$repo/examples/sample-installation.txt" "$crowded"
  (cd "$crowded" && seq -f 'upload%06g.zip' 0 $((crowd - 1)) | xargs touch)
  touch "$crowded/done"
fi
caller_records=$(($(stat -c %s "$install/USER.BBS") / 180))
big_caller_records=$(($(stat -c %s "$callers/USER.BBS") / 180))
input_bytes="$(find "$install" -type f ! -path "$install/V12/*" -printf '%s\n' |
  awk '{ s += $1 } END { print s }')"
fs_type="$(df -T "$data" | awk 'NR == 2 { print $2 }')"

# Output directory V12, created; then the step answers (step 2 converts the
# callers, step 8 copies the text files). The modem step asks only when
# PELKMDM.BBS exists, as in the benchmark installation but not in callers/ or
# copies/; the callers' keys serve both, since an answer left over is never
# read.
printf 'V12\ry\r%b' "$("$build/step-answers" all)" >"$data/keys.all"
printf 'V12\ry\r%b' "$("$build/step-answers" 2)" >"$data/keys.callers"
printf 'V12\ry\r%b' "$("$build/step-answers" --no-modem-file 8)" >"$data/keys.copies"

# ------------------------------------------------------------------ runs
# Each runner empties its outputs, then times only the command itself;
# the time in microseconds is left in $took.
now() { local t="${EPOCHREALTIME//[!0-9]/}"; echo "$((10#$t))"; }

# run_converter DIR KEYS [WRAPPER...]
run_converter() {
  local dir="$1" keys="$2"
  shift 2
  rm -rf "$dir/V12"
  local rc=0 start end
  start="$(now)"
  (cd "$dir" && exec "$@" "$pelkconv" <"$data/keys.$keys" \
    >"$data/transcript" 2>"$data/stderr") || rc=$?
  end="$(now)"
  took=$((end - start))
  [ "$rc" -eq 0 ] || fail "pelkconv in $dir exited with $rc (see $data/stderr)"
}

check_callers() {
  local size
  size="$(stat -c %s "$1/V12/CALLER.SYS" 2>/dev/null || echo missing)"
  [ "$size" = $(($2 * 222)) ] ||
    fail "$1/V12/CALLER.SYS is $size bytes, not $(($2 * 222))"
}

check_copies() {
  local pair
  for pair in "${copies[@]}"; do
    cmp -s "$1/${pair%%:*}" "$1/V12/${pair##*:}" ||
      fail "$1/V12/${pair##*:} is not a copy of ${pair%%:*}"
  done
}

run_dd_callers() {
  rm -rf "$callers/DD" && mkdir "$callers/DD"
  local start end
  start="$(now)"
  dd if="$callers/USER.BBS" of="$callers/DD/USER.BBS" bs=512 status=none
  end="$(now)"
  took=$((end - start))
}

run_dd_copies() {
  rm -rf "$texts/DD" && mkdir "$texts/DD"
  local start end pair
  start="$(now)"
  for pair in "${copies[@]}"; do
    dd if="$texts/${pair%%:*}" of="$texts/DD/${pair##*:}" bs=10240 status=none
  done
  end="$(now)"
  took=$((end - start))
}

run_cp_copies() {
  rm -rf "$texts/CP" && mkdir "$texts/CP"
  local start end sources=() pair
  for pair in "${copies[@]}"; do sources+=("$texts/${pair%%:*}"); done
  start="$(now)"
  cp "${sources[@]}" "$texts/CP/"
  end="$(now)"
  took=$((end - start))
}

# run_cpu COMMAND...: the processor time (user and system) of the command
# alone, in microseconds, left in $took; it must exit with 0.
run_cpu() {
  local kib code user system
  "$peak_rss" "$data/cpu" "$@" </dev/null >/dev/null ||
    fail "$* exited with $?"
  read -r kib code user system <"$data/cpu"
  took=$((user + system))
}

# The caller step alone under the helper, in processor time.
run_converter_cpu() {
  rm -rf "$callers/V12"
  local kib code user system
  (cd "$callers" && exec "$peak_rss" "$data/cpu" "$pelkconv" \
    <"$data/keys.callers" >"$data/transcript" 2>"$data/stderr") ||
    fail "pelkconv in $callers exited with $? (see $data/stderr)"
  read -r kib code user system <"$data/cpu"
  took=$((user + system))
}

run_dd_floor() {
  rm -f "$data/FLOOR.SYS"
  run_cpu dd if="$data/CALLER.SYS" of="$data/FLOOR.SYS" ibs=65536 obs=444 \
    status=none
}

run_ls_crowded() {
  local start end
  start="$(now)"
  ls -f "$crowded" >/dev/null
  end="$(now)"
  took=$((end - start))
}

# The caller step in processor time and its floor, cpu_pairs times each in
# a round, the two in turn (which goes first alternates): processor time
# wavers from one run to the next on a shared host, and each pair's ratio
# is one sample of the median.
run_cpu_pairs() {
  local j
  for ((j = 0; j < cpu_pairs; j++)); do
    if ((j % 2 == 0)); then
      run_converter_cpu
      echo "$took" >>"$data/t.callers_cpu"
      run_dd_floor
      echo "$took" >>"$data/t.dd444"
    else
      run_dd_floor
      echo "$took" >>"$data/t.dd444"
      run_converter_cpu
      echo "$took" >>"$data/t.callers_cpu"
    fi
  done
}

# One round: every measurement once, in the order given, times appended to
# the files t.<name>.
round() {
  local name
  for name in "$@"; do
    case "$name" in
      callers) run_converter "$callers" callers ;;
      small_callers) run_converter "$install" callers ;;
      dd512) run_dd_callers ;;
      copies) run_converter "$texts" copies ;;
      dd10240) run_dd_copies ;;
      cp) run_cp_copies ;;
      cpu)
        run_cpu_pairs
        continue
        ;;
      crowded) run_converter "$crowded" all ;;
      ls) run_ls_crowded ;;
    esac
    echo "$took" >>"$data/t.$name"
  done
}

# The floor's source: the CALLER.SYS of the 200,000 callers.
run_converter "$callers" callers
cp "$callers/V12/CALLER.SYS" "$data/CALLER.SYS"
# The outputs the crowded conversion must give: those of the sample alone.
run_converter "$sample" all

rm -f "$data"/t.*
order=(callers dd512 small_callers copies dd10240 cp cpu crowded ls)
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    round "${order[@]}"
  else
    round $(printf '%s\n' "${order[@]}" | tac)
  fi
done
check_callers "$callers" "$big_caller_records"
cmp -s "$callers/USER.BBS" "$callers/DD/USER.BBS" || fail "dd copy differs"
check_copies "$texts"
cmp -s "$data/CALLER.SYS" "$data/FLOOR.SYS" || fail "dd copy of CALLER.SYS differs"
diff -r "$sample/V12" "$crowded/V12" >/dev/null ||
  fail "the crowded conversion's outputs differ from the sample's"

# Median of a column of numbers.
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Median of the ratios a/b, round by round, with two decimals or as many
# as the third argument asks.
median_ratio() {
  paste "$data/t.$1" "$data/t.$2" | awk '{ printf "%.6f\n", $1 / $2 }' |
    sort -n | awk -v p="${3:-2}" \
    '{ v[NR] = $1 } END { printf "%.*f", p, v[int((NR + 1) / 2)] }'
}
ms() { awk -v us="$(median "$data/t.$1")" 'BEGIN { printf "%.1f ms", us / 1000 }'; }

# ------------------------------------------------ one whole conversion
run_converter "$install" all
check_callers "$install" "$caller_records"
check_copies "$install"
# The kernel's count of resident pages wavers by some pages from run to
# run: the largest of three runs is the figure.
peak_of() {
  local dir="$1" keys="$2" most=0 kib i
  for ((i = 0; i < 3; i++)); do
    run_converter "$dir" "$keys" "$peak_rss" "$data/rss"
    read -r kib _ <"$data/rss"
    ((kib > most)) && most="$kib"
  done
  echo "$most"
}
rss_all="$(peak_of "$install" all)"
rss_callers="$(peak_of "$callers" callers)"

if command -v strace >/dev/null; then
  run_converter "$install" all strace -c -f -o "$data/strace.txt"
  calls="$(awk '$NF == "total" { print $4 }' "$data/strace.txt")"
  calls_text="$(printf "%'d" "$calls") = $(awk -v a="$calls" -v b="$calls_before" \
    'BEGIN { printf "%.2f", a / b }') x $(printf "%'d" "$calls_before") before"
  detail=""
  for name in write read newfstatat fcntl openat close getdents64 lseek; do
    n="$(awk -v s="$name" '$NF == s { print $4 ~ /^[0-9]+$/ ? $4 : 0 }' \
      "$data/strace.txt")"
    detail+="$name ${n:-0}, "
  done
  detail="${detail%, }"
  getdents_of() { awk '$NF == "getdents64" { print $4 }' "$1"; }
  run_converter "$crowded" all strace -c -f -o "$data/strace.crowded"
  strace -c -o "$data/strace.ls" ls -f "$crowded" >/dev/null
  crowded_calls="$(getdents_of "$data/strace.crowded")"
  ls_calls="$(getdents_of "$data/strace.ls")"
  crowded_text="getdents64 $(printf "%'d" "$crowded_calls") = $(awk -v a="$crowded_calls" \
    -v b="$ls_calls" 'BEGIN { printf "%.2f", a / b }') x ls -f ($(printf "%'d" "$ls_calls"))"
else
  calls_text="skipped (no strace: apt-get install strace)"
  detail=""
  crowded_text="getdents64 skipped (no strace)"
fi

if [ "$callgrind" -eq 1 ]; then
  if command -v valgrind >/dev/null; then
    run_converter "$install" all valgrind --tool=callgrind \
      --callgrind-out-file="$data/callgrind.all"
    instructions="$(sed -n 's/^==[0-9]*== Collected : //p' "$data/stderr")"
    run_converter "$install" callers valgrind --tool=callgrind \
      --callgrind-out-file="$data/callgrind.callers"
    caller_instructions="$(sed -n 's/^==[0-9]*== Collected : //p' "$data/stderr")"
  else
    instructions="skipped (no valgrind: apt-get install valgrind)"
  fi
fi

# ------------------------------------------------------------------ table
row() { printf '  %-44s %s\n' "$1" "$2"; }
echo "pelkconv bench on $fs_type ($data), medians of $runs rounds"
row "caller step, $(printf "%'d" "$big_caller_records") callers" \
  "$(ms callers) = $(median_ratio callers dd512) x dd bs=512 ($(ms dd512))"
row "caller step, $(printf "%'d" "$caller_records") callers" \
  "$(ms small_callers); 10x the callers take $(median_ratio callers small_callers) x as long"
row "caller step, $(printf "%'d" "$big_caller_records"), processor time" \
  "$(ms callers_cpu) = $(median_ratio callers_cpu dd444 3) x dd ibs=65536 obs=444 ($(ms dd444)), $((runs * cpu_pairs)) pairs"
row "copy step, 16 files of $text_copies MiB" \
  "$(ms copies) = $(median_ratio copies dd10240) x dd bs=10240 ($(ms dd10240)), $(median_ratio copies cp) x cp ($(ms cp))"
row "sample among $(printf "%'d" "$crowd") files" \
  "$(ms crowded) = $(median_ratio crowded ls) x ls -f ($(ms ls)); $crowded_text"
echo "whole conversion of the benchmark installation ($(printf "%'d" "$input_bytes") bytes)"
row "system calls" "$calls_text"
[ -z "$detail" ] || row "" "$detail"
row "peak resident memory" \
  "$rss_all KiB = $(awk -v a="$rss_all" -v b="$memory_goal_kib" 'BEGIN { printf "%.2f", a / b }') x 2 MiB; $rss_callers KiB for $(printf "%'d" "$big_caller_records") callers"
if [ "$callgrind" -eq 1 ]; then
  row "instructions (callgrind)" "$instructions"
  [ -z "${caller_instructions:-}" ] ||
    row "instructions, caller step alone" \
      "$caller_instructions = $(awk -v a="${caller_instructions//,/}" -v n="$caller_records" \
        'BEGIN { printf "%d", a / n }') per caller"
fi
