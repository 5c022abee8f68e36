#!/usr/bin/env bash
# Cross-builds the Windows programs into WINDOWS_BUILD_DIR for the wine tests
# of the POSIX build, with the toolchain file the README names, then makes
# the wine prefix they share there (so that no test starts on a half-made
# one). Exit status 77 (skipped) when the MinGW cross compiler is missing.
#
#   build_windows.sh SOURCE_DIR WINDOWS_BUILD_DIR
set -uo pipefail
source_dir="$1" build_dir="$2"
if ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo "skipped: the Windows build needs the MinGW cross compiler (apt-get install g++-mingw-w64-x86-64)"
  exit 77
fi
cmake -S "$source_dir" -B "$build_dir" -DPELK_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" >"$build_dir.configure.log" 2>&1 || {
  cat "$build_dir.configure.log"
  exit 1
}
cmake --build "$build_dir" -j 4 || exit 1
if command -v wine >/dev/null; then
  export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all
  unset DISPLAY
  # Waits for the prefix's programs to end, so that nothing of it runs on.
  wine wineboot --init </dev/null >"$build_dir.wineboot.log" 2>&1
  wineserver -w
fi
exit 0
