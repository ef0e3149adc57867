#!/usr/bin/env bash
# A board's instructions per pass, counted under QEMU in virtual time, against the budget:
#   passes.sh IMAGE CXX OBJCOPY OBJDUMP BUDGET CASE
# The board is the image's, from its ELF header: the ARMv7-A board (tests/bare_metal/pass_budget),
# the Cortex-M33 one (tests/mps3_an524/pass_budget) or the RISC-V one (tests/riscv_virt/pass_budget),
# the last two with every scenario but catch_up.
#   first     the first pass of a run from 2026-12-21T00:00:00
#   steady    the 2nd to the 60th pass of that run, each woken from the sleep
#   catch_up  a stall of 510 ms at the end of the 20th pass (a debugger holds the processor: see
#             run_stalled), and the 10 late passes that follow it back to back until the loop is
#             on its grid again
#   range     the pass that meets the range error: the real-time clock started at
#             2106-02-07T06:28:14, the last second the records' 32 bits hold, run to the image's end
#   probe     each of the board's scenarios against a budget one instruction below its most: each
#             must fail, naming the pass over its budget
# Each checks the passes of its scenario against its line in BUDGET ("scenario instructions").
#
# Counting: QEMU runs one instruction a translation block and logs each (-d exec,nochain), so a
# log line is an instruction executed. A pass ends where the processor goes idle, at a wfi of
# Host::sleep_until, or, when it does not sleep because its next deadline has already gone, at
# the return of its deadline check (the platform's monotonic_now, called once a pass and once by
# the start-up, at the first grid point). The first pass runs from that first grid point, where
# the platform's first period starts, to the first wake-up; what the board does before it (its
# reset, the memory map, the painted stack, the host's start) comes before the grid, in no
# period, and is printed apart. The last pass of the range run ends with the image, in its exit
# (on the RISC-V board, before the halt that follows the test device's write).
# Only the image's own instructions count: the stall's, in RAM outside the image, do not.
#
# With TERVOK_BOARD_TRACE set to a folder, the runs' instruction logs are kept there (for the
# board's coverage, bench/board_coverage).
set -u
image=$1
cxx=$2
objcopy=$3
objdump=$4
budget_file=$5
case_name=$6
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "skipped: $*"; exit 77; }
case "$case_name" in
first | steady | catch_up | range | probe) ;;
*) echo "unknown case $case_name"; exit 2 ;;
esac
[ -r "$image" ] || fail "no image at $image"
# The board: the ELF header's machine, a 16-bit little-endian number at byte 18, and on ARM the
# processor's profile. A call is bl on the ARM boards, jal on the RISC-V one; the sleep's
# nanoseconds are a long long and a long.
board=$(od -An -tu2 -j18 -N2 "$image" | tr -d ' ')
if [ "$board" = 40 ]; then
    board=$("${objdump%objdump}readelf" -A "$image" | sed -n 's/^ *Tag_CPU_arch_profile: //p')
fi
case "$board" in
Application)
    qemu=$here/../../platform/host/bare_metal/qemu-virt.sh
    emulator=qemu-system-arm package=qemu-system-arm
    sleep_symbol=_ZN4Host11sleep_untilEx call='\tbl\t'
    scenarios=(first steady catch_up range)
    ;;
Microcontroller)
    qemu=$here/../../platform/host/mps3_an524/qemu-an524.sh
    emulator=qemu-system-arm package=qemu-system-arm
    sleep_symbol=_ZN4Host11sleep_untilEx call='\tbl\t'
    scenarios=(first steady range)
    ;;
243)
    qemu=$here/../../platform/host/riscv_virt/qemu-virt.sh
    emulator=qemu-system-riscv64 package="qemu-system-riscv, on Debian 12 qemu-system-misc"
    sleep_symbol=_ZN4Host11sleep_untilEl call='\tjal\t'
    scenarios=(first steady range)
    ;;
*) fail "$image is an image of none of the boards" ;;
esac
[[ " ${scenarios[*]} probe " == *" $case_name "* ]] || fail "the board of $image has no $case_name scenario"
command -v "$emulator" > /dev/null || skip "$emulator is not installed (apt-get install $package)"
if [ "$case_name" = catch_up ] || [ "$case_name" = probe ]; then
    command -v gdb-multiarch > /dev/null || skip "the stall needs gdb-multiarch (apt-get install gdb-multiarch)"
fi
[ -r "$budget_file" ] || fail "no budget at $budget_file"

virtual_time=(-icount shift=0,sleep=off)

# The image's addresses: its code, the wfis of the sleep (a compiler may make more than one way
# through it), the returns of the deadline check, and where the exit halts.
hex() { printf '%08x' "$((16#$1))"; }
disassembly=$("$objdump" -d "$image") || fail "$objdump cannot read $image"
read -r text_start text_size < <("$objdump" -h "$image" | awk '$2 == ".text" { print $4, $3 }')
[ -n "${text_start:-}" ] || fail "no .text in $image"
text_end=$(printf '%08x' $((16#$text_start + 16#$text_size)))
wfi=$(echo "$disassembly" | awk -v name="<$sleep_symbol>:" '
    $2 ~ /^<.*>:$/ { on = $2 == name } on && /\twfi/ { sub(":", "", $1); print $1 }')
# The RISC-V board's exit writes the test device and halts (csrw mie,zero then wfi); QEMU ends
# when its main loop gets to the request, the processor having run none, one or both of the
# halt's instructions: the pass ends before them. The ARM boards' semihosting exit ends QEMU
# at its call: it has none.
halts=$(echo "$disassembly" | awk '
    /\twfi/ && previous ~ /\tcsrw\tmie,zero/ { print at }
    { previous = $0; at = $1; sub(":", "", at) }')
check=_ZN15Tervok_Platform12_GLOBAL__N_113monotonic_nowEv
returns=$(echo "$disassembly" | awk -v check="<$check>" -v call="$call" '
    after { sub(":", "", $1); print $1; after = 0 }
    $NF == check && $0 ~ call { after = 1 }')
[ -n "$wfi" ] || fail "no wfi in Host::sleep_until ($sleep_symbol) of $image"
[ "$(echo "$returns" | wc -w)" -eq 2 ] \
    || fail "the deadline check ($check) is not called from two places, the start-up and the pass: $returns"
symbol() { echo "$disassembly" | awk -v name="<$1>:" '$2 == name { print $1; exit }'; }

lines() { if [ -f "$1" ]; then tr -d -c "\r" < "$1" | wc -c; else echo 0; fi; }

# run_plain NAME BASE LINES: the image from the clock's base until LINES progress lines (or its end).
run_plain() {
    TERVOK_QEMU_TRACE=$work/$1.trace bash "$qemu" "$image" -monitor none -serial "file:$work/$1.out" \
        "${virtual_time[@]}" -rtc "base=$2,clock=vm" \
        < /dev/null > /dev/null 2> "$work/$1.err" &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 1200); do
        [ "$(lines "$work/$1.out")" -ge "$3" ] && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.05
    done
    kill "$pid" 2> /dev/null
    wait "$pid"
    echo $? > "$work/$1.status"
}

# run_stalled NAME BASE: 20 passes, a stall of 510 ms at the end of the 20th, 20 passes more.
# Why a stall made so: with -icount sleep=off virtual time moves only with the instructions run,
# or when the processor idles to its next timer; a debugger that only holds the image holds
# virtual time too, and nothing is late after it. So gdb, stopped after the 20th pass's deadline
# check, runs the routine of stall.S from the end of RAM, outside the image: it idles on the timer
# for 510 ms and goes back with the registers, flags and timer as it found them. The image is the
# one that ships, unchanged, and the run is the same every time. (Moving the loop's deadline back
# from gdb would take the same path through the loop, but with a clock that was never late.)
# gdb stops only where the image is running (the deadline check's entry and return, by turns):
# QEMU 7.2 in virtual time does not go on after a stop just after a wake-up. And it goes on only
# from a place with no breakpoint set, so that it never steps.
run_stalled() {
    "$cxx" -mcpu=cortex-a15 -mthumb -c -x assembler "$here/stall.S" -o "$work/stall.o" \
        || fail "cannot assemble stall.S"
    "$objcopy" -O binary "$work/stall.o" "$work/stall.bin" || fail "cannot extract the stall"
    local stall_symbols
    stall_symbols=$("${objdump}" -t "$work/stall.o")
    offset() { echo "$stall_symbols" | awk -v name="$1" '$NF == name { print $1 }'; }
    local at=$(( $(board_symbol board_ram_end) - 4096 ))
    local gic=$(( $(board_symbol board_gic_distributor) ))
    local interrupt=$(( $(board_symbol board_timer_interrupt) ))
    local entry=0x$(symbol "$check")
    local back
    back=0x$(echo "$returns" | sed -n 2p)
    local script=$work/stall.gdb
    # gdb runs the image on, pass by pass, until $pass reaches the count given.
    passes_until() {
        echo "while \$pass < $1"
        echo "  break *$entry"
        echo "  continue"
        echo "  delete"
        echo "  break *$back"
        echo "  continue"
        echo "  delete"
        echo "  set \$pass = \$pass + 1"
        echo "end"
    }
    {
        echo "set pagination off"
        echo "set confirm off"
        echo "target remote $work/gdb.socket"
        # The deadline check's entry and its return alternate: the first entry is the start-up's.
        echo "set \$pass = 0"
        passes_until 20
        echo "restore $work/stall.bin binary $at"
        echo "set {unsigned int}($at + 0x$(offset gic_clear_pending)) = $((gic + 0x280 + interrupt / 32 * 4))"
        echo "set {unsigned int}($at + 0x$(offset timer_bit)) = $((1 << (interrupt % 32)))"
        echo "set {unsigned int}($at + 0x$(offset ticks)) = 31875000"
        echo "set {unsigned int}($at + 0x$(offset resume)) = (unsigned int) \$pc | 1"
        echo "set \$pc = $at"
        passes_until 40
        echo "detach"
    } > "$script"
    # QEMU waits, stopped, for gdb on a socket of its own, and runs on after gdb has detached.
    TERVOK_QEMU_TRACE=$work/$1.trace bash "$qemu" "$image" -monitor none -serial "file:$work/$1.out" \
        "${virtual_time[@]}" -rtc "base=$2,clock=vm" \
        -gdb "unix:$work/gdb.socket,server=on,wait=off" -S < /dev/null > /dev/null 2> "$work/$1.err" &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 100); do
        [ -S "$work/gdb.socket" ] && break
        sleep 0.05
    done
    timeout 120 gdb-multiarch -batch -nx -x "$script" "$image" > "$work/$1.gdb-out" 2>&1 < /dev/null
    echo $? > "$work/$1.status"
    kill "$pid" 2> /dev/null
    wait "$pid"
}
board_symbol() { "${objdump}" -t "$image" | awk -v name="$1" '$NF == name { print "0x" $1; exit }'; }

# The passes of a run, one line each: "run pass instructions kind", kind startup (pass 0, before
# the grid), first, steady (woke from the sleep), late (began without sleeping: its deadline had
# gone by) or fatal (ended in the image's exit). A pass the run's end cut short is left out.
count() {
    awk \
        -v run="$1" -v wfis="$(for w in $wfi; do hex "$w"; echo; done)" \
        -v returns="$(for r in $returns; do hex "$r"; echo; done)" \
        -v halts="$(for h in $halts; do hex "$h"; echo; done)" \
        -v start="$(hex "$text_start")" -v end="$text_end" -v ended="$2" \
        '
        # Addresses are compared as text, each behind an @: awk takes a field such as 40108e16
        # for a number (4.0108 x 10^20), and compares it with others as numbers.
        BEGIN {
            split(returns, r, " "); r[1] = "@" r[1]; r[2] = "@" r[2]
            count = split(wfis, w, " "); for (i = 1; i <= count; i++) wfi["@" w[i]] = 1
            count = split(halts, h, " "); for (i = 1; i <= count; i++) halt["@" h[i]] = 1
            start = "@" start; end = "@" end
        }
        # "Trace 0: HOST [FLAGS/PC/...] SYMBOL": the address, as eight digits on any QEMU.
        $1 != "Trace" { next }
        { split($4, field, "/"); $0 = "@" substr(field[2], length(field[2]) - 7) }
        function emit(instructions, kind) {
            n += 0
            if (n == 0) kind = "startup"
            else if (n == 1) kind = "first"
            print run, n, instructions, kind
            n++
        }
        # QEMU logs an instruction again when it executes it again: when the instruction budget of
        # virtual time runs out before it (every 65 535 instructions, and at each timer), and when
        # a device access is translated again to be the last of its block. Neither ran it twice;
        # the image has no instruction that branches to itself on the way of any pass.
        $1 == previous { next }
        { previous = $1 }
        $1 < start || $1 >= end { next }
        $1 in halt { exit }
        # A deadline check returned: if the one before it led to no sleep, a pass ended there, and
        # this one began late. Its instructions from that return on belong to the next pass.
        $1 == r[1] || $1 == r[2] {
            if (pending) { emit(mark, late ? "late" : "steady"); here -= mark; late = 1 }
            pending = 1
            mark = here
        }
        { here++ }
        $1 in wfi { emit(here, late ? "late" : "steady"); here = 0; late = 0; pending = 0 }
        END { if (ended == "exit") emit(here, "fatal") }' "$work/$1.trace"
}

# budget SCENARIO: its figure in the budget file.
budget() { awk -v name="$1" '$1 == name { print $2 }' "$budget_file"; }

# check SCENARIO KIND: the passes of that kind against the scenario's budget.
check() {
    local limit
    limit=$(budget "$1")
    [[ $limit =~ ^[0-9]+$ ]] || fail "no budget for $1 in $budget_file"
    awk -v scenario="$1" -v kind="$2" -v limit="$limit" '
        $4 == kind {
            n++
            if ($3 + 0 > most + 0) { most = $3; at = $2; run = $1 }
            if ($3 + 0 > limit + 0) { print "FAIL: " scenario ": pass " $2 " of the " $1 " run took " $3 " instructions, over its budget of " limit; over++ }
        }
        END {
            if (n == 0) { print "FAIL: " scenario ": no pass of that kind was counted"; exit 1 }
            if (over) exit 1
            printf "ok: %s: %d passes, the most %d instructions (pass %d of the %s run), within its budget of %d\n", scenario, n, most, at, run, limit
        }' "$work/passes"
}

# The start-up before the first grid point, in no period: printed, not budgeted.
startup() { awk '$4 == "startup" { print "the start-up before the first grid point: " $3 " instructions" }' "$work/passes"; }

case "$case_name" in
first | steady)
    run_plain grid 2026-12-21T00:00:00 62
    count grid cut | awk '$2 <= 60' > "$work/passes"
    [ "$(wc -l < "$work/passes")" -eq 61 ] || fail "fewer than 60 passes counted: $(tail -c 300 "$work/grid.err")"
    startup
    check "$case_name" "$case_name"
    ;;
catch_up)
    run_stalled stalled 2026-12-21T00:00:00
    [ "$(cat "$work/stalled.status")" -eq 0 ] || fail "the stalled run failed: $(tail -5 "$work/stalled.gdb-out") QEMU: $(cat "$work/stalled.err")"
    count stalled cut | awk '$2 <= 40' > "$work/passes"
    late=$(awk '$4 == "late"' "$work/passes" | wc -l)
    [ "$late" -eq 10 ] || fail "$late late passes after the stall, not the 10 a stall of 510 ms makes"
    check catch_up late
    ;;
range)
    run_plain range 2106-02-07T06:28:14 100000
    status=$(cat "$work/range.status")
    [ "$status" -eq 1 ] || fail "the range run ended with status $status, not 1: $(tail -c 300 "$work/range.out")"
    grep -q 'fatal range error' "$work/range.out" || fail "the range run ended without the range report: $(tail -c 300 "$work/range.out")"
    count range exit > "$work/passes"
    check range fatal
    ;;
probe)
    # Each scenario against a budget one instruction below its most: it must fail, for that reason.
    for scenario in "${scenarios[@]}"; do
        printf '%s 1000000000\n' "$scenario" > "$work/loose"
        measured=$(bash "$0" "$image" "$cxx" "$objcopy" "$objdump" "$work/loose" "$scenario")
        most=$(echo "$measured" | sed -n 's/^ok: .*, the most \([0-9]*\) instructions.*/\1/p')
        [ -n "$most" ] || fail "$scenario could not be measured: $measured"
        printf '%s %d\n' "$scenario" $((most - 1)) > "$work/tight"
        output=$(bash "$0" "$image" "$cxx" "$objcopy" "$objdump" "$work/tight" "$scenario")
        status=$?
        [ "$status" -eq 1 ] || fail "$scenario passed (status $status) with a budget of $((most - 1)), under its most $most: $output"
        echo "$output" | grep -q -E "^FAIL: $scenario: pass [0-9]+ of the [a-z]+ run took $most instructions, over its budget of $((most - 1))\$" \
            || fail "$scenario failed, but not for a pass over its budget: $output"
        echo "ok: $scenario fails with a budget of $((most - 1)), one below its most $most"
    done
    ;;
esac
status=$?
if [ -n "${TERVOK_BOARD_TRACE:-}" ]; then
    mkdir -p "$TERVOK_BOARD_TRACE"
    for run in grid range stalled; do
        if [ -f "$work/$run.trace" ]; then
            cp "$work/$run.trace" "$TERVOK_BOARD_TRACE/budget.$case_name.trace"
        fi
    done
fi
exit "$status"
