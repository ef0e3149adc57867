#!/usr/bin/env bash
# The board's image under QEMU in virtual time: image.sh IMAGE NM CASE
#   grid   the progress lines sit on the 50 ms grid from the real-time clock's base
#   range  a wall clock past 2106-02-07T06:28:15 ends the image with the range report, status 1
#   links  nothing of a heap, of the C++ runtime library or of thread-local storage is linked
# With -icount shift=0 every instruction takes 1 ns of virtual time and, with sleep=off, an idle
# processor jumps to its next timer: a run is the same on any machine, however loaded, and takes
# a fraction of a second. A fourth argument, hyp, starts the processor in Hyp mode (QEMU's virt
# machine with virtualization on), where a board's boot firmware often leaves it.
set -u
image=$1
nm=$2
case=$3
machine=virt
if [ "${4:-}" = hyp ]; then machine=virt,virtualization=on; fi
here=$(cd "$(dirname "$0")" && pwd)
qemu=$here/../../platform/host/bare_metal/qemu-virt.sh
work=$(mktemp -d)
trap 'kill "$pid" 2> /dev/null; rm -rf "$work"' EXIT
pid=
fail() { echo "FAIL: $*"; exit 1; }
command -v qemu-system-arm > /dev/null || { echo "skipped: qemu-system-arm is not installed (apt-get install qemu-system-arm)"; exit 77; }

source "$here/../board_grid.sh"
line_pattern=$progress_line_pattern

# Starts the image with its real-time clock at base, its UART into $work/out. QEMU has its own
# bound, past the waits below and short of CTest's: killed with this script, it still ends. With
# TERVOK_BOARD_TRACE set to a folder, QEMU logs every instruction there (bench/board_coverage).
start() {
    if [ -n "${TERVOK_BOARD_TRACE:-}" ]; then
        mkdir -p "$TERVOK_BOARD_TRACE"
        export TERVOK_QEMU_TRACE=$TERVOK_BOARD_TRACE/image.$case.trace
    fi
    timeout -k 5 90 bash "$qemu" "$image" -M "$machine" -monitor none -serial stdio -icount shift=0,sleep=off \
        -rtc "base=$1,clock=vm" < /dev/null > "$work/out" 2> "$work/qemu-err" &
    pid=$!
}

lines() { tr -d -c '\r' < "$work/out" | wc -c; }

case "$case" in
grid)
    base=2026-12-21T00:00:00
    start "$base"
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
    start 2106-02-07T06:28:13
    for _ in $(seq 600); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    wait "$pid"
    status=$?
    pid=
    [ "$status" -eq 1 ] || fail "exit status $status, not 1: $(tail -c 300 "$work/out")"
    tr '\r' '\n' < "$work/out" > "$work/lines"
    report=$(tail -n 1 "$work/lines")
    [[ $report =~ ^tervok:\ fatal\ range\ error:\ clock\ seconds\ outside\ 0\ \.\.\ 4294967295\ \(at\ platform/src/Tervok_Platform\.cpp:[0-9]+,\ in\ Tervok_Platform::.*read_wall_clock\)$ ]] \
        || fail "not the range report: $report"
    # Ended within a few seconds of virtual time: the last second the records hold was reached.
    last=$(tail -n 2 "$work/lines" | head -n 1)
    [[ $last =~ ^\ 4294967295:\ [0-9]+\ computed ]] || fail "the last progress line is $last"
    count=$(grep -c -E "$line_pattern" "$work/lines")
    [ "$count" -le 61 ] || fail "$count progress lines: more than 3 s went by"
    echo "ok: the range report after $count lines, status 1"
    ;;
links)
    symbols=$("$nm" --defined-only --demangle "$image") || fail "$nm cannot read $image"
    found=$(echo "$symbols" | grep -E ' (malloc|calloc|realloc|free|_?sbrk|operator new.*|operator delete.*|__cxa_[a-z_]+|_Unwind_[A-Za-z_]+|__aeabi_read_tp|__gxx_personality_v0)$')
    [ -z "$found" ] || fail "the image links what it may not: $found"
    echo "ok: no heap, no C++ runtime, no thread-local storage"
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
