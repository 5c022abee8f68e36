#!/usr/bin/env bash
# Checks that the .COM program fits its one 64 KB segment: the program
# segment prefix (100h bytes), code and data, the bss, and the deepest stack
# the program can reach plus a margin for interrupts, below DOS's starting
# SP of FFFEh. Prints the figures; exits 1 when they do not fit.
#
#   dos_fit_check.sh ELF COM OBJECT_DIR OBJDUMP NM
#   dos_fit_check.sh --stack-bound INPUT_DIR
#
# The stack bound is the deepest call chain from the entry, each function
# counted with its frame (clang's -fstack-usage, the .su files under
# OBJECT_DIR; the frame holds the registers it saves), its return address
# and four bytes for every push of its body (argument pushes lie outside the
# frame; the saved registers' pushes are counted twice, which only
# overstates). Calls are read from the disassembly. The program calls
# through pointers in two ways only, through two tables found by their
# symbols:
# - the step table (kStepOrder, steps.h): a call whose address lies in the
#   table, or at its end (where a loop that counts an index up to 0 puts
#   it), reaches every step in it;
# - the platform's function table (the DOS host's Platform, host): a call at
#   a small offset from a register holding a Platform* reaches the member at
#   that offset, or, with an index, any member from there on, or, when the
#   offset cannot be read off the instruction, any member; a call whose
#   address lies in the table itself reaches the members in the same way.
# A chain that could recurse, a frame of dynamic size, a call that cannot
# be resolved or a call through an address in no known table fails the
# check, and so does a program in which either table is missing or the
# step table is called nowhere (the driver then calls its steps some other
# way, which this check would not see).
#
# The second form runs the stack bound alone on inputs written by hand (the
# self-check's synthetic programs): INPUT_DIR holds the files functions,
# frames, code and tables, in the forms the first form prepares below.
set -euo pipefail

readonly platform_table='pelk::(anonymous namespace)::host'
readonly step_table='pelk::kStepOrder'
readonly entry=dos_runtime_start

# Prints the stack bound of the program described in directory $1 and writes
# its deepest chain, one function a line, to $1/chain. Fails with the reasons
# on standard error.
#   functions  ADDRESS SIZE NAME, one a line, for every function
#   frames     the .su lines: FILE:LINE:NAME <tab> BYTES <tab> static|dynamic
#   code       objdump -d's listing
#   tables     platform|steps ADDRESS SIZE MEMBER_ADDRESS..., hexadecimal
stack_bound() {
  local dir="$1"
  awk -v entry="$entry" -v chain="$dir/chain" '
  function hex(s,   i, c, v) {
    s = tolower(s); sub(/^0x/, "", s); v = 0
    for (i = 1; i <= length(s); i++) { c = index("0123456789abcdef", substr(s, i, 1)); v = v * 16 + c - 1 }
    return v
  }
  function fail(why) { print why > "/dev/stderr"; failed = 1 }
  FILENAME ~ /functions$/ { name_at[hex($1)] = $3; next }
  FILENAME ~ /frames$/ {
    split($0, f, "\t"); n = split(f[1], parts, ":"); name = parts[n]
    # A name given twice (one per translation unit) counts with its larger
    # frame.
    if (f[2] + 0 > frame[name]) frame[name] = f[2] + 0
    if (f[3] !~ /^static/) fail("dynamic frame: " name)
    next
  }
  FILENAME ~ /tables$/ {
    kind = $1; start = hex($2); size = hex($3)
    if (kind != "platform" && kind != "steps") { fail("unknown table " kind); next }
    table_start[kind] = start; table_end[kind] = start + size; count[kind] = NF - 3
    for (i = 4; i <= NF; i++) {
      if (!(hex($i) in name_at)) { fail("member " i - 4 " of the " kind " table is no function"); continue }
      members[kind, i - 4] = name_at[hex($i)]
    }
    next
  }
  # A call reaches table members first to last: "platform 2 2" is member 2,
  # "steps 0 7" every step of eight.
  function add_table_call(from, kind, first, last) {
    table_calls[from] = table_calls[from] " " kind ":" first ":" last
    if (kind == "steps") steps_called = 1
  }
  function in_table(kind, address) {
    return (kind in table_start) && address >= table_start[kind] && address <= table_end[kind]
  }
  FILENAME ~ /code$/ {
    if ($0 ~ /^[0-9a-f]+ <.*>:$/) {
      current = $0; sub(/^[0-9a-f]+ </, "", current); sub(/>:$/, "", current)
      next
    }
    if (current == "") next
    if ($0 ~ /\tpush/) pushes[current]++
    if ($0 ~ /\t(call|jmp)[lw]? +\*/) {
      operand = $0; sub(/.*\*/, "", operand); sub(/[ \t].*/, "", operand)
      displacement = 0
      if (operand ~ /^0x[0-9a-f]+(\(|$)/) {
        displacement = operand; sub(/\(.*/, "", displacement); displacement = hex(displacement)
      }
      indexed = operand ~ /,%[a-z]+,4\)$/
      # An address (the image starts at 100h) rather than an offset from a
      # pointer: it must lie in one of the tables.
      if (displacement >= 256) {
        if (in_table("steps", displacement)) {
          add_table_call(current, "steps", 0, count["steps"] - 1)
        } else if (in_table("platform", displacement)) {
          m = int((displacement - table_start["platform"]) / 4)
          add_table_call(current, "platform", m, indexed ? count["platform"] - 1 : m)
        } else if ($0 ~ /\tjmp/ && operand ~ /\(,%[a-z]+,[248]\)$/) {
          # A switch: its targets lie inside the function.
        } else {
          fail("a call through " operand " in " current ", which is in no table the check knows")
        }
      } else if (operand ~ /^(0x[0-9a-f]+)?\(%[a-z]+\)$/ && displacement % 4 == 0) {
        add_table_call(current, "platform", displacement / 4, displacement / 4)
      } else if (operand ~ /^(0x[0-9a-f]+)?\(%[a-z]+,%[a-z]+,4\)$/ && displacement % 4 == 0) {
        add_table_call(current, "platform", displacement / 4, count["platform"] - 1)
      } else {
        add_table_call(current, "platform", 0, count["platform"] - 1)
      }
      next
    }
    if ($0 ~ /\tcall[lw]? +[0-9a-f]+ <[^>]*\+0x[0-9a-f]+>/) {
      fail("unresolved call in " current ": " $0)
    } else if ($0 ~ /\t(call|jmp)[lw]? +[0-9a-f]+ <[^+>]+>/) {
      target = $0; sub(/.*</, "", target); sub(/>.*/, "", target)
      if (target != current) callees[current] = callees[current] " " target
    }
    next
  }
  # The deepest stack from f on. Every variable of its loops is a local:
  # a recursive call inside a loop must leave the loops above it as they
  # were.
  function depth(f,   own, best, n, list, i, d, call, kind, first, last, m) {
    if (state[f] == 2) return memo[f]
    if (state[f] == 1) { fail("the stack is unbounded: " f " can call itself"); return 0 }
    state[f] = 1
    own = frame[f] + 4 + 4 * pushes[f]
    best = 0
    n = split(callees[f], list, " ")
    for (i = 1; i <= n; i++) { d = depth(list[i]); if (d > best) { best = d; next_of[f] = list[i] } }
    n = split(table_calls[f], list, " ")
    for (i = 1; i <= n; i++) {
      split(list[i], call, ":"); kind = call[1]; first = call[2] + 0; last = call[3] + 0
      for (m = first; m <= last; m++) {
        if (!((kind, m) in members)) { fail("a call through a member beyond the " kind " table in " f); continue }
        d = depth(members[kind, m]); if (d > best) { best = d; next_of[f] = members[kind, m] }
      }
    }
    state[f] = 2; memo[f] = own + best
    return memo[f]
  }
  END {
    if (!("platform" in table_start) || !("steps" in table_start)) {
      print "the platform table or the step table is not in the program" > "/dev/stderr"; exit 1
    }
    if (!steps_called) {
      print "no call goes through the step table: the driver calls its steps in a way the check does not see" > "/dev/stderr"
      exit 1
    }
    d = depth(entry)
    if (failed) exit 1
    print d
    for (g = entry; g != ""; g = next_of[g]) print g > chain
  }
  ' "$dir/functions" "$dir/frames" "$dir/tables" "$dir/code"
}

demangle() { if command -v c++filt >/dev/null; then c++filt -p; else cat; fi; }
chain_line() { demangle <"$1/chain" | awk '{printf "%s%s", (NR > 1 ? " > " : ""), $0}'; }

if [ "${1:-}" = --stack-bound ]; then
  bound="$(stack_bound "$2")" || exit 1
  echo "stack at most $bound: $(chain_line "$2")"
  exit 0
fi

elf="$1" com="$2" objects="$3" objdump="$4" nm="$5"

# Interrupts that arrive while the program runs use its stack: the BIOS's
# timer and keyboard handlers, and each DOS call, which saves the caller's
# registers before it moves to a stack of its own. Each needs some tens of
# bytes; the margin leaves room for several nested and for resident programs
# hooked into them.
readonly interrupt_margin=2048
readonly stack_top=$((0xFFFE))
readonly image_start=$((0x100))

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$nm" -S --defined-only "$elf" | awk '$3 ~ /^[tT]$/ && NF == 4 {print $1, $2, $4}' >"$work/functions"
"$nm" --defined-only "$elf" >"$work/symbols"
find "$objects" -name '*.su' -exec cat {} + >"$work/frames"
"$objdump" -d -m i8086 --no-show-raw-insn "$elf" >"$work/code"

symbol() { awk -v name="$1" '$3 == name {print $1}' "$work/symbols"; }
image_end=$((0x$(symbol __image_end)))
bss_start=$((0x$(symbol __bss_start)))
bss_end=$((0x$(symbol __bss_end)))

# A table's line: its kind, address and size, then the words it holds,
# read from the image at the address its symbol gives.
table_line() {
  local kind="$1" name="$2" address size
  read -r address size < <("$nm" -S -C --defined-only "$elf" |
    awk -v name="$name" '{n = $1 " " $2 " " $3 " "} substr($0, length(n) + 1) == name {print $1, $2}')
  if [ -z "${address:-}" ] || [ -z "${size:-}" ]; then
    echo "the $kind table $name is not in the program" >&2
    return 1
  fi
  if [ $((0x$size % 4)) -ne 0 ] || [ $((0x$address)) -lt "$image_start" ] ||
    [ $((0x$address + 0x$size)) -gt "$image_end" ]; then
    echo "the $kind table $name is not a run of addresses in the image" >&2
    return 1
  fi
  echo "$kind $address $size" \
    "$(od -An -v -tx4 --endian=little -j $((0x$address - image_start)) -N $((0x$size)) "$com" | tr -s ' \n' '  ')"
}
if ! table_line platform "$platform_table" >"$work/tables" ||
  ! table_line steps "$step_table" >>"$work/tables"; then
  echo "PELKCONV.COM: no stack bound (see above)" >&2
  exit 1
fi

bound="$(stack_bound "$work")" || {
  echo "PELKCONV.COM: no stack bound (see above)" >&2
  exit 1
}

echo "PELKCONV.COM: deepest call chain:" "$(chain_line "$work")"
code_and_data=$((image_end - image_start))
bss=$((bss_end - bss_start))
free=$((stack_top - bss_end - bound - interrupt_margin))
printf 'PELKCONV.COM: %d bytes of code and data, %d of bss, stack at most %d plus %d for interrupts: %d of the 64 KB segment free\n' \
  "$code_and_data" "$bss" "$bound" "$interrupt_margin" "$free"
if [ "$free" -lt 0 ]; then
  echo "PELKCONV.COM does not fit its 64 KB segment" >&2
  exit 1
fi
