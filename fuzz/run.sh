#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/, writes fresh seed corpora from
# examples/sample-installation.txt and runs the three targets side by side
# for SECONDS each (default 60). Prints per target the inputs executed; exits
# 1 when any target crashed, leaving the crashing input in
# build-fuzz/fuzz/crashes/TARGET/.
#
#   fuzz/run.sh                    60 s per target
#   fuzz/run.sh 600                10 minutes per target
#   fuzz/run.sh 600 program_fuzz   one target only (or several, by name)
#
# What the targets find stays in build-fuzz/fuzz/work/TARGET/ and is run
# again first next time. PELK_FUZZ_BUILD names another build directory.
set -euo pipefail
seconds="${1:-60}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PELK_FUZZ_BUILD:-$repo/build-fuzz}"
targets=(format_fuzz file_layer_fuzz program_fuzz)
if [ "$#" -gt 1 ]; then
  shift
  for target in "$@"; do
    case "$target" in
      format_fuzz | file_layer_fuzz | program_fuzz) ;;
      *) echo "fuzz/run.sh: no target $target (${targets[*]})" >&2; exit 2 ;;
    esac
  done
  targets=("$@")
fi

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: needs clang++ and its runtimes:" \
    "apt-get install clang libclang-rt-dev" >&2
  exit 2
fi
mkdir -p "$build"
if ! { cmake -S "$repo" -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
         -DPELK_FUZZ=ON -DPELK_TESTS=OFF &&
       cmake --build "$build" -j --target "${targets[@]}" make_corpus; } \
     >"$build/fuzz-build.log" 2>&1; then
  tail -n 30 "$build/fuzz-build.log" >&2
  echo "fuzz/run.sh: the build failed (libclang-rt-dev missing?)," \
    "see $build/fuzz-build.log" >&2
  exit 2
fi
rm -rf "$build/corpus"
"$build/fuzz/make_corpus" "$repo/examples/sample-installation.txt" "$build/corpus"

max_len() {
  case "$1" in
    format_fuzz) echo 2048 ;;
    file_layer_fuzz) echo 8192 ;;
    program_fuzz) echo 20000 ;;
  esac
}

declare -A pids
for target in "${targets[@]}"; do
  work="$build/fuzz/work/$target"
  crashes="$build/fuzz/crashes/$target"
  mkdir -p "$work" "$crashes"
  dict=()
  name="${target%_fuzz}"
  [ -f "$repo/fuzz/$name.dict" ] && dict=(-dict="$repo/fuzz/$name.dict")
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len="$(max_len "$target")" "${dict[@]}" \
    -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$work" "$build/corpus/$target" >"$build/fuzz/$target.log" 2>&1 &
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  log="$build/fuzz/$target.log"
  if wait "${pids[$target]}"; then
    result="no crash"
  else
    result="CRASH, see $log and $build/fuzz/crashes/$target/"
    status=1
  fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "$target: ${execs:-?} inputs in ${seconds} s, $result"
done
exit "$status"
