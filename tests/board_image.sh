# Sourced by the boards' image tests (tests/bare_metal/image.sh, tests/mps3_an524/image.sh,
# tests/riscv_virt/image.sh), which set image, nm, case and qemu (the board's QEMU script) first,
# and qemu_options (more of QEMU's options, such as a machine) where the board has any:
#   start BASE OUT       the image started with its real-time clock at BASE, its UART into OUT
#   run_to_end BASE OUT  the image run from BASE to its end, within 60 s of real time: its UART
#                        into OUT, its exit status into status
#   lines                the progress lines in $work/out, complete or not
#   image_grid           the progress lines sit on the 50 ms grid from the real-time clock's base
#   image_range          a wall clock past 2106-02-07T06:28:15 ends the image with the range
#                        report, status 1; its count of progress lines into count
#   image_twice          two runs to the range report write the same bytes
#   image_links TLS      nothing of a heap, of the C++ runtime library or of thread-local storage
#                        (the board's TLS function, such as __aeabi_read_tp) is linked
# QEMU runs under timeout, past the waits here and short of CTest's bound: killed with the test,
# it still ends. With TERVOK_BOARD_TRACE set to a folder, QEMU logs every instruction there, one
# file a case (bench/board_coverage).
work=$(mktemp -d)
trap 'kill "$pid" 2> /dev/null; rm -rf "$work"' EXIT
pid=
fail() { echo "FAIL: $*"; exit 1; }
[[ -v qemu_options ]] || qemu_options=()

source "$(dirname "${BASH_SOURCE[0]}")/board_grid.sh"
line_pattern=$progress_line_pattern
range_report='^tervok: fatal range error: clock seconds outside 0 \.\. 4294967295 \(at platform/src/Tervok_Platform\.cpp:[0-9]+, in Tervok_Platform::.*read_wall_clock\)$'

start() {
    if [ -n "${TERVOK_BOARD_TRACE:-}" ]; then
        mkdir -p "$TERVOK_BOARD_TRACE"
        export TERVOK_QEMU_TRACE=$TERVOK_BOARD_TRACE/image.$case.trace
    fi
    timeout -k 5 90 bash "$qemu" "$image" "${qemu_options[@]}" -monitor none -serial stdio \
        -icount shift=0,sleep=off -rtc "base=$1,clock=vm" < /dev/null > "$2" 2> "$work/qemu-err" &
    pid=$!
}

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

image_grid() {
    local base=2026-12-21T00:00:00
    start "$base" "$work/out"
    # Waits for the lines it needs; the ceiling only ends a hung run.
    for _ in $(seq 600); do
        [ "$(lines)" -ge 41 ] && break
        kill -0 "$pid" 2> /dev/null || fail "QEMU ended early: $(cat "$work/qemu-err" "$work/out")"
        sleep 0.1
    done
    kill "$pid"
    check_grid "$work/out" "$base"
}

image_range() {
    local report last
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
}

image_twice() {
    run_to_end 2106-02-07T06:28:13 "$work/first"
    run_to_end 2106-02-07T06:28:13 "$work/second"
    [ "$(tr -d -c '\r' < "$work/first" | wc -c)" -ge 40 ] || fail "fewer than 40 lines: $(tail -c 300 "$work/first")"
    cmp "$work/first" "$work/second" || fail "two runs from one base differ"
    echo "ok: two runs of $(wc -c < "$work/first") bytes each, the same bytes"
}

image_links() {
    local symbols found
    symbols=$("$nm" --defined-only --demangle "$image") || fail "$nm cannot read $image"
    found=$(echo "$symbols" | grep -E " (malloc|calloc|realloc|free|_?sbrk|operator new.*|operator delete.*|__cxa_[a-z_]+|_Unwind_[A-Za-z_]+|$1|__gxx_personality_v0)\$")
    [ -z "$found" ] || fail "the image links what it may not: $found"
    echo "ok: no heap, no C++ runtime, no thread-local storage"
}
