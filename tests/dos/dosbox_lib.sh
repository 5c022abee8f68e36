# Shared by the DOSBox tests (sourced): the emulator's settings, the batch
# lines that record an exit code, a bounded run, DOS's 8.3 names.

# Exit status that ctest reads as "skipped".
readonly skip_status=77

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

# run_dosbox CONF [SECONDS]: DOSBox on the settings until its batch says
# exit, for at most SECONDS (60). Headless unless DISPLAY is set by the
# caller for a real window.
run_dosbox() {
  local conf="$1" seconds="${2:-60}"
  if [ -z "${DOSBOX_WINDOW:-}" ]; then
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 "$seconds" \
      dosbox -conf "$conf" >/dev/null 2>&1 </dev/null
  else
    SDL_AUDIODRIVER=dummy timeout -k 5 "$seconds" \
      dosbox -conf "$conf" >/dev/null 2>&1 </dev/null
  fi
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
