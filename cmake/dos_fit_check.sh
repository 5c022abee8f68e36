#!/usr/bin/env bash
# Checks that the .COM program fits its one 64 KB segment: the program
# segment prefix (100h bytes), code and data, the bss, and the deepest stack
# the program can reach plus a margin for interrupts, below DOS's starting
# SP of FFFEh. Prints the figures; exits 1 when they do not fit.
#
#   dos_fit_check.sh ELF COM OBJECT_DIR OBJDUMP NM
#
# The stack bound is the deepest call chain from the entry, each function
# counted with its frame (clang's -fstack-usage, the .su files under
# OBJECT_DIR; the frame holds the registers it saves), its return address
# and four bytes for every push of its body (argument pushes lie outside the
# frame; the saved registers' pushes are counted twice, which only
# overstates). Calls are read from the disassembly. The
# program calls through pointers in two ways only. The driver calls the
# steps of its constant table, at a fixed address: such a call reaches every
# function whose address lies in .rodata. Every other call through a pointer
# goes through the platform's function table (the run of function addresses
# in .data) at a member's offset: it reaches that member's function, or,
# with an index, any member from there on, or, when the offset cannot be
# read off the instruction, any member. A chain that could recurse, a
# frame of dynamic size or a call that cannot be resolved fails the check.
set -euo pipefail
elf="$1" com="$2" objects="$3" objdump="$4" nm="$5"

# Interrupts that arrive while the program runs use its stack: the BIOS's
# timer and keyboard handlers, and each DOS call, which saves the caller's
# registers before it moves to a stack of its own. Each needs some tens of
# bytes; the margin leaves room for several nested and for resident programs
# hooked into them.
readonly interrupt_margin=2048
readonly stack_top=$((0xFFFE))

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$nm" -S --defined-only "$elf" | awk '$3 ~ /^[tT]$/ && NF == 4 {print $1, $2, $4}' >"$work/functions"
"$nm" --defined-only "$elf" >"$work/symbols"
find "$objects" -name '*.su' -exec cat {} + >"$work/frames"
"$objdump" -d -m i8086 --no-show-raw-insn "$elf" >"$work/code"
"$objdump" -h "$elf" | awk '$2 == ".data" {print $4, $3}' >"$work/data_section"
"$objdump" -h "$elf" | awk '$2 == ".rodata" {print $4, $3}' >>"$work/data_section"
# Every aligned 32-bit word of the image, with its address.
od -An -v -tx4 -w4 "$com" | awk '{printf "%x %s\n", 256 + 4 * (NR - 1), $1}' >"$work/words"

symbol() { awk -v name="$1" '$3 == name {print $1}' "$work/symbols"; }
image_end=$((0x$(symbol __image_end)))
bss_start=$((0x$(symbol __bss_start)))
bss_end=$((0x$(symbol __bss_end)))

bound="$(awk -v data_section="$work/data_section" -v chain="$work/chain" '
  function hex(s,   i, c, v) {
    s = tolower(s); sub(/^0x/, "", s); v = 0
    for (i = 1; i <= length(s); i++) { c = index("0123456789abcdef", substr(s, i, 1)); v = v * 16 + c - 1 }
    return v
  }
  FILENAME ~ /functions$/ { start = hex($1); name_at[start] = $3; is_function[$3] = 1; next }
  FILENAME ~ /frames$/ {
    split($0, f, "\t"); n = split(f[1], parts, ":"); name = parts[n]
    frame[name] = f[2] + 0
    if (f[3] !~ /^static/) { print "dynamic frame: " name > "/dev/stderr"; failed = 1 }
    next
  }
  FILENAME ~ /words$/ { word_at[hex($1)] = hex($2); next }
  FILENAME ~ /code$/ {
    if ($0 ~ /^[0-9a-f]+ <.*>:$/) {
      current = $0; sub(/^[0-9a-f]+ </, "", current); sub(/>:$/, "", current)
      next
    }
    if (current == "") next
    if ($0 ~ /\tpush/) pushes[current]++
    if ($0 ~ /\t(call|jmp)[lw]? +\*/) {
      # A scaled index in a jump is a switch: its targets lie inside the
      # function.
      if ($0 ~ /\tjmp/ && $0 ~ /\(,%[a-z]+,[248]\)/) next
      operand = $0; sub(/.*\*/, "", operand)
      displacement = 0
      if (operand ~ /^0x[0-9a-f]+\(/) displacement = hex(substr(operand, 1, index(operand, "(") - 1))
      if (displacement >= 256) {
        step_callers[current] = 1
      } else if (operand ~ /^(0x[0-9a-f]+)?\(%[a-z]+\)$/ && displacement % 4 == 0) {
        member_calls[current] = member_calls[current] " " displacement / 4
      } else if (operand ~ /^(0x[0-9a-f]+)?\(%[a-z]+,%[a-z]+,4\)$/ && displacement % 4 == 0) {
        member_calls[current] = member_calls[current] " " displacement / 4 "+"
      } else {
        member_calls[current] = member_calls[current] " 0+"
      }
      next
    }
    if ($0 ~ /\tcall[lw]? +[0-9a-f]+ <[^>]*\+0x[0-9a-f]+>/) {
      print "unresolved call in " current ": " $0 > "/dev/stderr"; failed = 1
    } else if ($0 ~ /\t(call|jmp)[lw]? +[0-9a-f]+ <[^+>]+>/) {
      target = $0; sub(/.*</, "", target); sub(/>.*/, "", target)
      if (target != current) add_edge(current, target)
    }
    next
  }
  function add_edge(from, to) { callees[from] = callees[from] " " to }
  function depth(f,   own, best, n, list, i, d) {
    if (state[f] == 2) return memo[f]
    if (state[f] == 1) { print "the stack is unbounded: " f " can call itself" > "/dev/stderr"; failed = 1; return 0 }
    state[f] = 1
    own = frame[f] + 4 + 4 * pushes[f]
    best = 0
    n = split(callees[f], list, " ")
    for (i = 1; i <= n; i++) { d = depth(list[i]); if (d > best) { best = d; next_of[f] = list[i] } }
    n = split(member_calls[f], list, " ")
    for (i = 1; i <= n; i++) {
      first = list[i] + 0; last = first
      if (list[i] ~ /\+$/) last = member_count - 1
      for (m = first; m <= last; m++) {
        if (!(m in member)) { print "a call through a member beyond the platform table in " f > "/dev/stderr"; failed = 1; continue }
        d = depth(member[m]); if (d > best) { best = d; next_of[f] = member[m] }
      }
    }
    if (f in step_callers)
      for (p in step_targets) { d = depth(p); if (d > best) { best = d; next_of[f] = p } }
    state[f] = 2; memo[f] = own + best
    return memo[f]
  }
  END {
    getline line < data_section; split(line, ds, " ")
    data_start = hex(ds[1]); data_end = data_start + hex(ds[2])
    getline line < data_section; split(line, ds, " ")
    rodata_start = hex(ds[1]); rodata_end = rodata_start + hex(ds[2])
    # The platform table: the longest run of function addresses in .data,
    # one per member in the order of its declaration.
    member_count = 0
    for (a = data_start; a < data_end; a += 4) {
      run = 0
      for (b = a; b < data_end && (b in word_at) && (word_at[b] in name_at); b += 4) run++
      if (run > member_count) { member_count = run; table = a }
    }
    for (m = 0; m < member_count; m++) member[m] = name_at[word_at[table + 4 * m]]
    for (a in word_at)
      if (a >= rodata_start && a < rodata_end && (word_at[a] in name_at))
        step_targets[name_at[word_at[a]]] = 1
    if (member_count < 8 || length(step_targets) == 0 || length(step_callers) == 0) {
      print "the platform table, the step table or the driver calling the steps is not where the check looks" > "/dev/stderr"
      exit 1
    }
    d = depth("dos_runtime_start")
    if (failed) exit 1
    print d
    for (g = "dos_runtime_start"; g != ""; g = next_of[g]) print g > chain
  }
' "$work/functions" "$work/frames" "$work/words" "$work/code")" || {
  echo "PELKCONV.COM: no stack bound (see above)" >&2
  exit 1
}

demangle() { if command -v c++filt >/dev/null; then c++filt -p; else cat; fi; }
echo "PELKCONV.COM: deepest call chain:" "$(demangle <"$work/chain" | awk '{printf "%s%s", (NR > 1 ? " > " : ""), $0}')"
code_and_data=$((image_end - 0x100))
bss=$((bss_end - bss_start))
free=$((stack_top - bss_end - bound - interrupt_margin))
printf 'PELKCONV.COM: %d bytes of code and data, %d of bss, stack at most %d plus %d for interrupts: %d of the 64 KB segment free\n' \
  "$code_and_data" "$bss" "$bound" "$interrupt_margin" "$free"
if [ "$free" -lt 0 ]; then
  echo "PELKCONV.COM does not fit its 64 KB segment" >&2
  exit 1
fi
