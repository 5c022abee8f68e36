#!/usr/bin/env bash
# Runs one program of the Windows build under wine, headless, in the wine
# prefix of that build, and gives its exit status; waits until wine's own
# processes of the prefix have ended. Exit status 77 (skipped) without wine
# or without the program (see the HostContract.windows_build test).
#
#   run_under_wine.sh WINDOWS_BUILD_DIR PROGRAM [ARGUMENT...]
set -uo pipefail
build_dir="$1" program="$2"
shift 2
if ! command -v wine >/dev/null; then
  echo "skipped: wine is not installed (apt-get install wine wine64)"
  exit 77
fi
# Debian's wine runs 64-bit programs through the loader of wine64.
if ! command -v wine64 >/dev/null && [ ! -x /usr/lib/wine/wine64 ]; then
  echo "skipped: wine cannot run 64-bit programs here (apt-get install wine64)"
  exit 77
fi
if [ ! -f "$program" ]; then
  echo "skipped: $program was not built (see the HostContract.windows_build test)"
  exit 77
fi
export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all
# A console program needs no display; none is looked for.
unset DISPLAY WAYLAND_DISPLAY
wine "$program" "$@" </dev/null
status=$?
wineserver -w
exit "$status"
