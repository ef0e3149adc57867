#!/usr/bin/env bash
# The RISC-V board's image under QEMU in virtual time: image.sh IMAGE NM CASE [NAME]
#   grid   the progress lines sit on the 50 ms grid from the real-time clock's base
#   range  a wall clock past 2106-02-07T06:28:15 ends the image with the range report, status 1,
#          whether it gets there (a base two seconds before) or starts there (a base in 2200)
#   twice  two runs to the range report write the same bytes
#   links  nothing of a heap, of the C++ runtime library or of thread-local storage is linked
#   trap   the image (one of the trap tests') ends with the report of the trap NAME, status 1
#   uart_stuck  the image (the UART test's, whose UART never shows room) ends with status 1 and
#          no output from 2026-12-21 (or the base NAME), where nothing but the UART ends it: its
#          first line's write gives up, and so does the report of the error the write raises
#   uart_stuck_probe  the image that ships fails uart_stuck from 2106-02-07T06:28:13, where the
#          range error ends it with status 1, for its output
# With -icount shift=0 every instruction takes 1 ns of virtual time and, with sleep=off, an idle
# processor jumps to its next timer; with clock=vm the real-time clock follows the virtual clock:
# a run is the same on any machine, however loaded, and takes a fraction of a second.
set -u
image=$1
nm=$2
case=$3
here=$(cd "$(dirname "$0")" && pwd)
qemu=$here/../../platform/host/riscv_virt/qemu-virt.sh
work=$(mktemp -d)
trap 'kill "$pid" 2> /dev/null; rm -rf "$work"' EXIT
pid=
fail() { echo "FAIL: $*"; exit 1; }
command -v qemu-system-riscv64 > /dev/null || { echo "skipped: qemu-system-riscv64 is not installed (apt-get install qemu-system-riscv, on Debian 12 qemu-system-misc)"; exit 77; }

source "$here/../board_grid.sh"
line_pattern=$progress_line_pattern
range_report='^tervok: fatal range error: clock seconds outside 0 \.\. 4294967295 \(at platform/src/Tervok_Platform\.cpp:[0-9]+, in Tervok_Platform::.*read_wall_clock\)$'

# Starts the image with its real-time clock at base, its UART into the file out.
start() {
    bash "$qemu" "$image" -monitor none -serial stdio -icount shift=0,sleep=off \
        -rtc "base=$1,clock=vm" < /dev/null > "$2" 2> "$work/qemu-err" &
    pid=$!
}

# Runs the image from base to its end, within 60 s of real time: the UART into out, the status
# into status.
run_to_end() {
    start "$1" "$2"
    for _ in $(seq 600); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2> /dev/null && fail "QEMU still running after 60 s: $(tail -c 300 "$2")"
    wait "$pid"
    status=$?
    pid=
}

lines() { tr -d -c '\r' < "$work/out" | wc -c; }

case "$case" in
grid)
    base=2026-12-21T00:00:00
    start "$base" "$work/out"
    # Waits for the lines it needs; the ceiling only ends a hung run.
    for _ in $(seq 600); do
        [ "$(lines)" -ge 41 ] && break
        kill -0 "$pid" 2> /dev/null || fail "QEMU ended early: $(cat "$work/qemu-err" "$work/out")"
        sleep 0.1
    done
    kill "$pid"
    check_grid "$work/out" "$base"
    ;;
range)
    run_to_end 2106-02-07T06:28:13 "$work/out"
    [ "$status" -eq 1 ] || fail "exit status $status, not 1: $(tail -c 300 "$work/out")"
    tr '\r' '\n' < "$work/out" > "$work/lines"
    report=$(tail -n 1 "$work/lines")
    [[ $report =~ $range_report ]] || fail "not the range report: $report"
    # Ended within a few seconds of virtual time: the last second the records hold was reached.
    last=$(tail -n 2 "$work/lines" | head -n 1)
    [[ $last =~ ^\ 4294967295:\ [0-9]+\ computed ]] || fail "the last progress line is $last"
    count=$(grep -c -E "$line_pattern" "$work/lines")
    [ "$count" -le 61 ] || fail "$count progress lines: more than 3 s went by"
    # Started past the end: the clock's 64 bits read it, and the first pass reports it.
    run_to_end 2200-01-01T00:00:00 "$work/past"
    [ "$status" -eq 1 ] || fail "from 2200: exit status $status, not 1: $(tail -c 300 "$work/past")"
    [[ $(cat "$work/past") =~ $range_report ]] || fail "from 2200: not the range report alone: $(tail -c 300 "$work/past")"
    echo "ok: the range report after $count lines, and at once from 2200, status 1"
    ;;
twice)
    run_to_end 2106-02-07T06:28:13 "$work/first"
    run_to_end 2106-02-07T06:28:13 "$work/second"
    [ "$(tr -d -c '\r' < "$work/first" | wc -c)" -ge 40 ] || fail "fewer than 40 lines: $(tail -c 300 "$work/first")"
    cmp "$work/first" "$work/second" || fail "two runs from one base differ"
    echo "ok: two runs of $(wc -c < "$work/first") bytes each, the same bytes"
    ;;
links)
    symbols=$("$nm" --defined-only --demangle "$image") || fail "$nm cannot read $image"
    found=$(echo "$symbols" | grep -E ' (malloc|calloc|realloc|free|_?sbrk|operator new.*|operator delete.*|__cxa_[a-z_]+|_Unwind_[A-Za-z_]+|__tls_get_addr|__gxx_personality_v0)$')
    [ -z "$found" ] || fail "the image links what it may not: $found"
    echo "ok: no heap, no C++ runtime, no thread-local storage"
    ;;
trap)
    name=$4
    run_to_end 2026-12-21T00:00:00 "$work/out"
    [ "$status" -eq 1 ] || fail "exit status $status, not 1: $(tail -c 300 "$work/out")"
    report=$(cat "$work/out")
    [[ $report =~ ^tervok:\ fatal\ processor\ error:\ $name\ at\ 0x8[0-9a-f]{7},\ mtval\ 0x[0-9a-f]+\ \(at\ platform/host/riscv_virt/Start\.cpp:[0-9]+,\ in\ board_trap\)$ ]] \
        || fail "not the report of a $name: $report"
    echo "ok: $report"
    ;;
uart_stuck)
    run_to_end "${4:-2026-12-21T00:00:00}" "$work/out"
    [ "$status" -eq 1 ] || fail "exit status $status, not 1: $(tail -c 300 "$work/out")"
    [ ! -s "$work/out" ] || fail "output where the UART took none: $(tail -c 300 "$work/out")"
    echo "ok: status 1, no output"
    ;;
uart_stuck_probe)
    output=$(bash "$0" "$image" "$nm" uart_stuck 2106-02-07T06:28:13)
    status=$?
    [ "$status" -eq 1 ] || fail "uart_stuck ended with status $status on the image that ships: $output"
    [[ $output == "FAIL: output where the UART took none: "* ]] || fail "uart_stuck failed, but not for the output: $output"
    echo "ok: the image that ships fails uart_stuck for its output"
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
