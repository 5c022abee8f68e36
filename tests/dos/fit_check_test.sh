#!/usr/bin/env bash
# The DOS fit check's stack bound on small synthetic programs whose deepest
# chain is known: each case is written out as the check's inputs (function
# list, frames, disassembly, tables) and run through
# `dos_fit_check.sh --stack-bound`, which must give the expected bound and
# chain, or fail with the expected reason.
#
#   fit_check_test.sh FIT_CHECK_SCRIPT
#
# Exit status 0 when every case behaves, 1 when one does not, 77 (skipped)
# when awk is missing.
set -uo pipefail
check="$1"
if ! command -v awk >/dev/null; then
  echo "skipped: the fit check needs awk"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Writes the check's inputs for a program into directory $1 from its
# description on standard input, one line each:
#   NAME FRAME PUSHES [CALL...]   a function of FRAME bytes whose body has
#                                 PUSHES pushes; each CALL is one
#                                 instruction: NAME (a direct call),
#                                 jmp:NAME (a tail jump), *OPERAND (a call
#                                 through a pointer) or jmp*OPERAND, with
#                                 objdump's operand; @steps and @platform
#                                 stand for the tables' addresses
#   dynamic NAME                  NAME's frame is of dynamic size
#   platform NAME...              the platform table's members, in order
#   steps NAME...                 the step table's members
# The functions lie from 1000h on, the step table at 6000h, the platform
# table at 8000h.
write_program() {
  local dir="$1"
  mkdir -p "$dir"
  awk -v dir="$dir" '
    $1 == "dynamic" { dynamic[$2] = 1; next }
    $1 == "platform" || $1 == "steps" { table[$1] = $0; next }
    NF >= 3 { names[++count] = $1; line[$1] = $0; address[$1] = sprintf("%x", 4096 + 64 * count) }
    END {
      for (i = 1; i <= count; i++) {
        f = names[i]; n = split(line[f], w, " ")
        printf "%08x 00000040 %s\n", 4096 + 64 * i, f > (dir "/functions")
        printf "src/synthetic.cpp:%d:%s\t%d\t%s\n", i, f, w[2], (f in dynamic ? "dynamic" : "static") > (dir "/frames")
        printf "\n%08x <%s>:\n", 4096 + 64 * i, f > (dir "/code")
        at = 4096 + 64 * i
        for (k = 0; k < w[3]; k++) printf "%8x:\tpush   %%ebp\n", at++ > (dir "/code")
        for (k = 4; k <= n; k++) {
          c = w[k]; gsub(/@steps/, "0x6000", c); gsub(/@platform/, "0x8000", c)
          if (c ~ /^jmp\*/) text = "jmpl   *" substr(c, 5)
          else if (c ~ /^\*/) text = "calll  " c
          else if (c ~ /^jmp:/) text = "jmp    " address[substr(c, 5)] " <" substr(c, 5) ">"
          else text = "calll  " address[c] " <" c ">"
          printf "%8x:\t%s\n", at, text > (dir "/code"); at += 4
        }
        printf "%8x:\tretl\n", at > (dir "/code")
      }
      for (kind in table) {
        n = split(table[kind], w, " ")
        printf "%s %x %x", kind, (kind == "steps" ? 24576 : 32768), 4 * (n - 1) > (dir "/tables")
        for (k = 2; k <= n; k++) printf " %s", (w[k] in address ? address[w[k]] : "dead") > (dir "/tables")
        printf "\n" > (dir "/tables")
      }
    }'
  touch "$dir/functions" "$dir/frames" "$dir/code" "$dir/tables"
}

failures=0

# expect NAME STATUS TEXT: runs the check on the program of standard input;
# STATUS 0 wants TEXT as its output line, 1 wants a failure whose message
# holds TEXT.
expect() {
  local name="$1" status="$2" text="$3" got code
  write_program "$work/$name"
  got="$("$check" --stack-bound "$work/$name" 2>&1)"
  code=$?
  if [ "$status" = 0 ] && [ "$code" = 0 ] && [ "$got" = "$text" ]; then
    echo "as expected: $name: $got"
  elif [ "$status" = 1 ] && [ "$code" = 1 ] && [[ "$got" == *"$text"* ]]; then
    echo "as expected: $name fails: $got"
  else
    echo "WRONG: $name: exit $code, output:"
    printf '  %s\n' "$got"
    echo "  expected exit $status and: $text"
    failures=$((failures + 1))
  fi
}

# Every program starts at dos_runtime_start, and its driver calls the steps
# through the step table, as the real program does.

# The deep chain goes through the step table, then through a platform member
# named by its offset (member 2); a tail jump and a push count too, a switch
# jump goes nowhere. 14 + (24 + 8) + 12 + 104 + 1004 + 14 = 1180.
expect member-in-chain 0 \
  "stack at most 1180: dos_runtime_start > main > driver > step_a > deep_member > leaf" <<'EOF'
dos_runtime_start 10 0 main
main 20 2 driver
driver 8 0 *@steps(,%esi,4)
step_a 100 0 *0x8(%eax) jmp*0x5000(,%edx,4)
step_b 50 0 small
small 10 0
console_out 2 0
key_in 2 0
deep_member 1000 0 jmp:leaf
leaf 10 0
platform console_out key_in deep_member
steps step_a step_b
EOF

# A call through any member (an index from member 0) whose first member
# calls through a member itself: the deepest member, the last, still
# counts. A depth() whose loop variables were shared with its recursive
# calls stopped after the first member and gave 14 + 12 + 14 + 6 + 6 = 52.
# 14 + 12 + 14 + 1004 = 1044.
expect any-member 0 \
  "stack at most 1044: dos_runtime_start > driver > step > deep_member" <<'EOF'
dos_runtime_start 10 0 driver
driver 8 0 *0x6004(%esi)
step 10 0 *(%eax,%ecx,4)
first_member 2 0 *0x4(%ebx)
second_member 2 0
deep_member 1000 0
platform first_member second_member deep_member
steps step
EOF

# The same with the later members reached from the second on, and the
# platform table called by its own address.
expect member-from-on 0 \
  "stack at most 1044: dos_runtime_start > driver > step > deep_member" <<'EOF'
dos_runtime_start 10 0 driver
driver 8 0 *@steps(,%esi,4)
step 10 0 *0x4(%eax,%ecx,4) *0x8008
first_member 3000 0
second_member 2 0
deep_member 1000 0
platform first_member second_member deep_member
steps step
EOF

# A member that calls back into the step that called it: the stack has no
# bound.
expect recursion 1 "the stack is unbounded" <<'EOF'
dos_runtime_start 10 0 driver
driver 8 0 *@steps(,%esi,4)
step 10 0 helper
helper 10 0 *0x4(%eax)
quiet 2 0
calls_back 2 0 step
platform quiet calls_back
steps step
EOF

# Calls the check cannot place, and programs it cannot read.
expect unknown-address 1 "in no table the check knows" <<'EOF'
dos_runtime_start 10 0 driver
driver 8 0 *@steps(,%esi,4)
step 10 0 *0x7000(,%ecx,4)
member 2 0
platform member
steps step
EOF
expect beyond-table 1 "beyond the platform table" <<'EOF'
dos_runtime_start 10 0 driver
driver 8 0 *@steps(,%esi,4)
step 10 0 *0x8(%eax)
member 2 0
platform member
steps step
EOF
expect dynamic-frame 1 "dynamic frame: step" <<'EOF'
dos_runtime_start 10 0 driver
driver 8 0 *@steps(,%esi,4)
step 10 0
member 2 0
dynamic step
platform member
steps step
EOF
expect steps-not-called 1 "no call goes through the step table" <<'EOF'
dos_runtime_start 10 0 step
step 10 0
member 2 0
platform member
steps step
EOF
expect no-platform-table 1 "not in the program" <<'EOF'
dos_runtime_start 10 0 driver
driver 8 0 *@steps(,%esi,4)
step 10 0
steps step
EOF

if [ "$failures" -eq 0 ]; then
  echo "every case as expected"
  exit 0
fi
echo "$failures case(s) not as expected"
exit 1
