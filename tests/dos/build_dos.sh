#!/usr/bin/env bash
# Builds PELKCONV.COM and the DOSBox tests' own programs (SCRDUMP.COM,
# HOLDHND.COM, CONTRACT.COM) into DOS_BUILD_DIR for the DOSBox tests, with
# the toolchain file the README names. Exit status 77 (skipped) when clang
# is missing.
#
#   build_dos.sh SOURCE_DIR DOS_BUILD_DIR
set -uo pipefail
source_dir="$1" build_dir="$2"
if ! command -v clang++ >/dev/null && ! command -v clang++-14 >/dev/null; then
  echo "skipped: the DOS build needs clang (apt-get install clang)"
  exit 77
fi
cmake -S "$source_dir" -B "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/dos.cmake" >"$build_dir.configure.log" 2>&1 || {
  cat "$build_dir.configure.log"
  exit 1
}
cmake --build "$build_dir" -j 4
