#!/bin/sh
# Run by hand: starts two converters at the same moment into one output
# directory, TRIALS times, and checks that V11PELK.INI each time equals the
# file a run alone makes. Prints how often the second converter was refused.
#   tests/e2e/paired_runs.sh BUILD_DIR [TRIALS]
set -eu
build=$(cd "$1" && pwd)
trials=${2:-100}
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The batch-file, modem and node-number steps: the three that write V11PELK.INI.
keys="OUT\\r$("$build/step-answers" 5 6 7)"

fresh() {
  rm -rf "$work/run"
  mkdir -p "$work/run/OUT"
  "$build/make-installation" "$examples/sample-installation.txt" "$work/run"
}

fresh
(cd "$work/run" && printf "$keys" | "$build/pelkconv" >/dev/null)
cp "$work/run/OUT/V11PELK.INI" "$work/expected"

refused=0 corrupted=0
i=0
while [ "$i" -lt "$trials" ]; do
  fresh
  (cd "$work/run" && printf "$keys" | "$build/pelkconv" >/dev/null 2>"$work/err1"; echo $? >"$work/rc1") &
  (cd "$work/run" && printf "$keys" | "$build/pelkconv" >/dev/null 2>"$work/err2"; echo $? >"$work/rc2") &
  wait
  if grep -q "another converter is writing" "$work/err1" "$work/err2"; then
    refused=$((refused + 1))
  fi
  if ! cmp -s "$work/run/OUT/V11PELK.INI" "$work/expected"; then
    corrupted=$((corrupted + 1))
  fi
  i=$((i + 1))
done
echo "$trials paired runs: second converter refused $refused times, V11PELK.INI differed $corrupted times"
[ "$corrupted" -eq 0 ]
