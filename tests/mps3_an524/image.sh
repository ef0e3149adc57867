#!/usr/bin/env bash
# The MPS3 AN524 board's image under QEMU in virtual time: image.sh IMAGE NM CASE [NAME]
#   grid   the progress lines sit on the 50 ms grid from the real-time clock's base (with the image
#          whose counter wraps every 2 ms too: the count runs on across each wrap)
#   range  a wall clock past 2106-02-07T06:28:15 ends the image with the range report, status 1
#   twice  two runs to the range report write the same bytes
#   links  nothing of a heap, of the C++ runtime library or of thread-local storage is linked
#   fault  the image (one of the fault tests') ends with the report NAME names, status 1
#   no_debugger  with semihosting off, the range report's exit (a breakpoint no debugger takes)
#          stops the processor: the report alone, no report of a fault after it, QEMU left running
#   uart_full  a UART that stays full (QEMU's pipe to a reader that never reads, once the pipe's
#          buffer is full) ends the image: its write gives up, then its report's, status 1
# With -icount shift=0 every instruction takes 1 ns of virtual time and, with sleep=off, an idle
# processor jumps to its next timer; with clock=vm the real-time clock follows the virtual clock:
# a run is the same on any machine, however loaded, and takes a fraction of a second. QEMU runs
# under timeout, short of CTest's bound: killed with this script, it still ends. The cases grid,
# range, twice and links are tests/board_image.sh's.
set -u
image=$1
nm=$2
case=$3
here=$(cd "$(dirname "$0")" && pwd)
qemu=$here/../../platform/host/mps3_an524/qemu-an524.sh
command -v qemu-system-arm > /dev/null || { echo "skipped: qemu-system-arm is not installed (apt-get install qemu-system-arm)"; exit 77; }
source "$here/../board_image.sh"

# The address of a symbol of the image, as a report writes it.
address() {
    local value
    value=$("$nm" "$image" | awk -v name="$1" '$3 == name { print $1 }')
    [ -n "$value" ] || fail "no symbol $1 in $image"
    printf '0x%x' $((16#$value))
}

case "$case" in
grid) image_grid ;;
range)
    image_range
    echo "ok: the range report after $count lines, status 1"
    ;;
twice) image_twice ;;
links) image_links __aeabi_read_tp ;;
fault)
    run_to_end 2026-12-21T00:00:00 "$work/out"
    [ "$status" -eq 1 ] || fail "exit status $status, not 1: $(tail -c 300 "$work/out")"
    output=$(tr '\r' '\n' < "$work/out")
    at=$(address board_fault_at)
    case "$4" in
    undefined_instruction) expected="usage fault \(undefined instruction\) at $at, CFSR 0x10000" ;;
    unmapped_write) expected="bus fault \(precise data bus error\) at $at, CFSR 0x8200, BFAR 0xff00000" ;;
    stack_overflow) expected="stack overflow: usage fault \(stack limit\) with the stack pointer at its limit $(address board_stack_bottom), CFSR 0x100000" ;;
    hard_fault) expected="hard fault \(undefined instruction\) at $at, CFSR 0x10000, HFSR 0x40000000" ;;
    read_only_write) expected="memory management fault \(data access violation\) at $at, CFSR 0x82, MMFAR $(address _ZN12_GLOBAL__N_17guardedE)" ;;
    fault_in_report)
        [ -z "$output" ] || fail "a report where its own write faults: '$output'"
        echo "ok: status 1, no output"
        exit 0
        ;;
    *) echo "unknown fault $4"; exit 2 ;;
    esac
    pattern="^tervok: fatal processor error: $expected \(at platform/host/armv8m/Start\.cpp:[0-9]+, in board_fault\)$"
    [[ $output =~ $pattern ]] || fail "not the report of $4: '$output'"
    echo "ok: $output"
    ;;
no_debugger)
    timeout -k 5 90 bash "$qemu" "$image" -semihosting-config enable=off -monitor none \
        -serial stdio -icount shift=0,sleep=off -rtc base=2106-02-07T06:28:13,clock=vm \
        < /dev/null > "$work/out" 2> "$work/qemu-err" &
    pid=$!
    for _ in $(seq 600); do
        grep -q tervok: "$work/out" && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    # A report after the first would follow it within microseconds of virtual time.
    sleep 1
    kill -0 "$pid" 2> /dev/null || { wait "$pid"; fail "QEMU ended, status $?: $(tail -c 300 "$work/out") $(cat "$work/qemu-err")"; }
    tr '\r' '\n' < "$work/out" > "$work/lines"
    [ "$(grep -c tervok: "$work/lines")" -eq 1 ] || fail "not one report: $(grep tervok: "$work/lines")"
    report=$(tail -n 1 "$work/lines")
    [[ $report =~ $range_report ]] || fail "not the range report alone at the end: $report"
    echo "ok: the range report alone, then the processor stopped"
    ;;
uart_full)
    # The pipe QEMU writes is held open here and never read: once its buffer is full, QEMU's UART
    # stays full too.
    mkfifo "$work/uart.in" "$work/uart.out"
    exec 3<> "$work/uart.out"
    timeout -k 5 90 bash "$qemu" "$image" -monitor none -chardev "pipe,id=uart,path=$work/uart" \
        -serial chardev:uart -icount shift=0,sleep=off -rtc base=2026-12-21T00:00:00,clock=vm \
        < /dev/null 2> "$work/qemu-err"
    status=$?
    # What the pipe holds: cat ends at its bound, as this script holds the pipe's writing end too.
    timeout 2 cat <&3 > "$work/out"
    exec 3>&-
    [ "$status" -ne 124 ] || fail "the image had not ended after 90 s"
    [ "$status" -eq 1 ] || fail "exit status $status, not 1: $(cat "$work/qemu-err")"
    [ "$(lines)" -ge 41 ] || fail "fewer than 41 lines before the UART filled: $(tail -c 300 "$work/out")"
    ! grep -q tervok: "$work/out" || fail "a report got through a full UART: $(tail -c 300 "$work/out")"
    echo "ok: $(wc -c < "$work/out") bytes, then the UART full: status 1, no report"
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
