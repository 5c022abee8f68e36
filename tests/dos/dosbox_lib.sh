# shellcheck shell=bash
# Shared by the DOSBox tests (sourced): the emulator's settings, the batch
# lines that record an exit code, a bounded run, DOS's 8.3 names.

# Exit status that ctest reads as "skipped" (used by the tests that source
# this file).
# shellcheck disable=SC2034
readonly skip_status=77

# Ends the test as skipped without DOSBox.
require_dosbox() {
  if ! command -v dosbox >/dev/null; then
    echo "skipped: dosbox is not installed (apt-get install dosbox)"
    exit "$skip_status"
  fi
}

# require_dos_programs DIR [PROGRAM...]: ends the test as skipped unless the
# DOS build directory DIR holds the programs (by default PELKCONV.COM and
# SCRDUMP.COM, which most tests run).
require_dos_programs() {
  local dir="$1" program
  shift
  [ "$#" -gt 0 ] || set -- PELKCONV.COM SCRDUMP.COM
  for program in "$@"; do
    if [ ! -f "$dir/$program" ]; then
      echo "skipped: $dir/$program was not built (see the dos.build test)"
      exit "$skip_status"
    fi
  done
}

# dosbox_conf FILE [AUTOEXEC_LINE...]: settings for a quick, silent machine
# (a 386-class CPU as fast as the host allows, no sound), then the lines of
# its start-up batch.
dosbox_conf() {
  local file="$1"
  shift
  {
    printf '[sdl]\nfullscreen=false\noutput=surface\nwindowresolution=original\n'
    printf '[dosbox]\nmachine=svga_s3\nmemsize=16\n'
    printf '[cpu]\ncore=normal\ncputype=386\ncycles=max\n'
    printf '[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n'
    printf '[midi]\nmpu401=none\nmididevice=none\n'
    printf '[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n'
    printf '[autoexec]\n'
    printf '%s\n' "$@"
  } >"$file"
}

# errorlevel_batch CODE_FILE: DOS batch lines (CR LF) that write the exit
# code of the program run just before them into CODE_FILE, as a number.
# "if errorlevel N" holds for N and above, so the first that holds counts.
errorlevel_batch() {
  local code_file="$1" n
  for ((n = 255; n >= 1; n--)); do
    printf 'if errorlevel %d goto e%d\r\n' "$n" "$n"
  done
  printf 'echo 0>%s\r\ngoto recorded\r\n' "$code_file"
  for ((n = 255; n >= 1; n--)); do
    printf ':e%d\r\necho %d>%s\r\ngoto recorded\r\n' "$n" "$n" "$code_file"
  done
  printf ':recorded\r\n'
}

# dosbox_command CONF SECONDS [window]: sets dosbox_cmd to the command that
# runs DOSBox on the settings until its batch says exit, for at most
# SECONDS: headless, or with "window" in a window on DISPLAY. HOME is the
# settings' directory, where DOSBox writes its own default settings file, so
# the user's are never read. Started with "&", the command's process is
# timeout's, which passes a kill on to DOSBox.
dosbox_command() {
  local conf="$1" seconds="$2"
  dosbox_cmd=(env SDL_AUDIODRIVER=dummy HOME="$(dirname "$conf")")
  [ "${3:-}" = window ] || dosbox_cmd+=(SDL_VIDEODRIVER=dummy)
  dosbox_cmd+=(timeout -k 5 "$seconds" dosbox -conf "$conf")
}

# run_dosbox CONF [SECONDS]: DOSBox headless on the settings until its batch
# says exit, for at most SECONDS (60); its messages go to CONF.log.
run_dosbox() {
  dosbox_command "$1" "${2:-60}"
  "${dosbox_cmd[@]}" >"$1.log" 2>&1 </dev/null
}

# dos_name NAME: the name DOS stores for a name part: in upper case, up to 8
# characters before the dot, up to 3 after it.
dos_name() {
  local name="${1^^}" base ext
  if [[ "$name" == *.* ]]; then
    base="${name%%.*}"
    ext="${name#*.}"
    ext="${ext%%.*}"
    printf '%s.%s' "${base:0:8}" "${ext:0:3}"
  else
    printf '%s' "${name:0:8}"
  fi
}

# copy_as_dos FROM TO: a copy of the tree FROM whose every name is stored as
# DOS stores it.
copy_as_dos() {
  local from="$1" to="$2" entry relative target part
  mkdir -p "$to"
  while IFS= read -r -d '' entry; do
    relative="${entry#"$from"/}"
    target="$to"
    IFS=/ read -ra parts <<<"$relative"
    for part in "${parts[@]}"; do target="$target/$(dos_name "$part")"; done
    if [ -d "$entry" ]; then mkdir -p "$target"; else cp -p "$entry" "$target"; fi
  done < <(find "$from" -mindepth 1 -print0 | LC_ALL=C sort -z)
}

# describe_tree DIR: every entry as a "type name size" line.
describe_tree() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p %s\n' | LC_ALL=C sort)
}

# render_screen FILE: what console output FILE leaves on an 80 by 25 text
# screen that starts clear: characters at the cursor, CR to the row's start,
# LF a row down, BS a column back, the bell silent, a full row wrapping, the
# screen scrolling up at its foot. Prints the 25 rows without trailing
# blanks, then "cursor ROW COLUMN".
render_screen() {
  od -An -v -tu1 "$1" | awk '
    BEGIN { rows = 25; columns = 80; row = 0; column = 0
            for (r = 0; r < rows; r++) line[r] = sprintf("%" columns "s", "") }
    function down(   r) {
      if (++row < rows) return
      for (r = 0; r < rows - 1; r++) line[r] = line[r + 1]
      line[rows - 1] = sprintf("%" columns "s", ""); row = rows - 1
    }
    { for (i = 1; i <= NF; i++) {
        b = $i + 0
        if (b == 13) column = 0
        else if (b == 10) down()
        else if (b == 8) { if (column > 0) column-- }
        else if (b == 7) { }
        else {
          line[row] = substr(line[row], 1, column) sprintf("%c", b) substr(line[row], column + 2)
          if (++column == columns) { column = 0; down() }
        }
      } }
    END { for (r = 0; r < rows; r++) { s = line[r]; sub(/ +$/, "", s); print s }
          print "cursor", row, column }'
}

# mask_of_rows: for rendered rows on standard input (render_screen), a row
# of "#" (a character) and "." (blank) per screen row, 25 in all.
mask_of_rows() {
  awk 'NR <= 25 { s = ""
                  for (i = 1; i <= 80; i++) s = s (substr($0, i, 1) ~ /^[^ ]$/ ? "#" : ".")
                  print s }'
}

# mask_of_screenshot PNG: the same mask read off a screenshot of DOSBox's
# 640 by 400 text window, where each character cell is 8 by 16 pixels: a
# cell with any lit pixel holds a character.
mask_of_screenshot() {
  convert "$1" -crop 640x400+0+0 +repage -scale 80x25! -threshold 0 -depth 8 gray:- |
    od -An -v -tu1 -w80 |
    awk '{ s = ""; for (i = 1; i <= NF; i++) s = s ($i > 0 ? "#" : "."); print s }'
}

# same_mask A B ROW COLUMN: the two masks agree, the cursor's cell aside
# (it blinks).
same_mask() {
  awk -v row="$3" -v column="$4" '
    NR == FNR { a[FNR] = $0; next }
    { x = a[FNR]; y = $0
      if (FNR == row + 1) {
        x = substr(x, 1, column) "." substr(x, column + 2)
        y = substr(y, 1, column) "." substr(y, column + 2)
      }
      if (x != y) differ = 1; n++ }
    END { exit (differ || n != 25) }' "$1" "$2"
}
