#!/usr/bin/env bash
# The include check against small trees of its own: one that keeps to the
# floors passes, and each kind of include that breaks them fails and is named.
#   include_floors_test.sh PATH-OF-include_floors.sh
set -u
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

tree() {  # tree NAME FILE LINE...: a tree under $work/NAME/src
  local dir="$work/$1/src"
  mkdir -p "$dir/$(dirname "$2")"
  printf '%s\n' "${@:3}" >"$dir/$2"
}

expect() {  # expect NAME STATUS [TEXT]: the check's status and a line of it
  local out status
  out="$("$check" "$work/$1/src" 2>&1)"
  status=$?
  if [ "$status" -ne "$2" ] || { [ -n "${3:-}" ] && ! grep -qF "$3" <<<"$out"; }; then
    echo "FAIL: $1: status $status, wanted $2${3:+ with \"$3\"}:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

tree down steps/a.cpp '#include "steps/a.h"' '#include "support/b.h"' '#include "base/ascii.h"' '#include <cstring>'
expect down 0
tree up support/a.cpp '#include "steps/a.h"'
expect up 1 "support includes steps, a floor above it"
tree ground base/ascii.h '#include "platform/platform.h"'
expect ground 1 "base includes platform, a floor above it"
tree nofloor program/a.cpp '#include "tools/installation.h"'
expect nofloor 1 'includes "tools/...", which is no floor'
tree bare console/a.cpp '#include "a.h"'
expect bare 1 "an include without its floor's folder"

[ "$failures" -eq 0 ] && echo "the include check passes and fails as it should"
exit $((failures > 0))
