#!/usr/bin/env bash
# Fails on an include that runs up a floor. The floors, lowest first:
# base < platform < support < console < steps < program; a file may include
# its own floor and those below it. Names each offending line.
#
#   .ci/include_floors.sh [SOURCE_ROOT]   (default: the checkout's src/)
set -euo pipefail
root="${1:-$(dirname "${BASH_SOURCE[0]}")/../src}"
floors=(base platform support console steps program)

rank() {
  local i
  for i in "${!floors[@]}"; do
    if [ "${floors[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

status=0
for floor in "${floors[@]}"; do
  [ -d "$root/$floor" ] || continue
  own=$(rank "$floor")
  while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]*)\/.*$/\1/' <<<"${rest#*:}")
    target_rank=$(rank "$target")
    if [ "$target_rank" -lt 0 ]; then
      echo "$file:$line: includes \"$target/...\", which is no floor"
      status=1
    elif [ "$target_rank" -gt "$own" ]; then
      echo "$file:$line: $floor includes $target, a floor above it"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$root/$floor" || true)
  # A quoted include without a folder would be found beside the file or on
  # an include path, past this check.
  while IFS= read -r hit; do
    echo "${hit%%:*}:$(cut -d: -f2 <<<"$hit"): an include without its floor's folder"
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]*"' "$root/$floor" || true)
done
if [ "$status" -eq 0 ]; then
  echo "includes run downwards only (${floors[*]})"
fi
exit "$status"
