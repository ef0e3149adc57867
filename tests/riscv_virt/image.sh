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
# a run is the same on any machine, however loaded, and takes a fraction of a second. The cases
# grid, range (its run from 2106), twice and links are tests/board_image.sh's.
set -u
image=$1
nm=$2
case=$3
here=$(cd "$(dirname "$0")" && pwd)
qemu=$here/../../platform/host/riscv_virt/qemu-virt.sh
command -v qemu-system-riscv64 > /dev/null || { echo "skipped: qemu-system-riscv64 is not installed (apt-get install qemu-system-riscv, on Debian 12 qemu-system-misc)"; exit 77; }
source "$here/../board_image.sh"

case "$case" in
grid) image_grid ;;
range)
    image_range
    # Started past the end: the clock's 64 bits read it, and the first pass reports it.
    run_to_end 2200-01-01T00:00:00 "$work/past"
    [ "$status" -eq 1 ] || fail "from 2200: exit status $status, not 1: $(tail -c 300 "$work/past")"
    [[ $(cat "$work/past") =~ $range_report ]] || fail "from 2200: not the range report alone: $(tail -c 300 "$work/past")"
    echo "ok: the range report after $count lines, and at once from 2200, status 1"
    ;;
twice) image_twice ;;
links) image_links __tls_get_addr ;;
trap)
    name=$4
    run_to_end 2026-12-21T00:00:00 "$work/out"
    [ "$status" -eq 1 ] || fail "exit status $status, not 1: $(tail -c 300 "$work/out")"
    report=$(cat "$work/out")
    [[ $report =~ ^tervok:\ fatal\ processor\ error:\ $name\ at\ 0x8[0-9a-f]{7},\ mtval\ 0x[0-9a-f]+\ \(at\ platform/host/rv64/Start\.cpp:[0-9]+,\ in\ board_trap\)$ ]] \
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
