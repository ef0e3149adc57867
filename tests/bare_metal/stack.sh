#!/usr/bin/env bash
# The deepest the loop's stack went in a run, against its computed bound: stack.sh IMAGE NM BOUNDS
# BOUNDS is cmake/stack_bound.py's report for the image (tervok.stack, written at the link). The
# stack is painted at reset; the run ends in the fatal range report, the deepest path the image
# has, with semihosting off, so that the image stops in its halt loop and QEMU's monitor can
# read the stack back. A deepest use above the bound is a bound below reality: it fails.
set -u
image=$1
nm=$2
bounds=$3
here=$(cd "$(dirname "$0")" && pwd)
qemu=$here/../../platform/host/bare_metal/qemu-virt.sh
fail() { echo "FAIL: $*"; exit 1; }
command -v qemu-system-arm > /dev/null || { echo "skipped: qemu-system-arm is not installed (apt-get install qemu-system-arm)"; exit 77; }
[ -f "$bounds" ] || { echo "skipped: no stack bound for this build ($bounds; GCC with link-time optimisation writes it)"; exit 77; }
# The reset's own bound: the run goes from board_start, not from the loop stack's other entry.
bound=$(awk '$1 == "board_start:" { print $2 }' "$bounds")
[ -n "$bound" ] || fail "no bound from board_start in $bounds"
symbol() { "$nm" "$image" | awk -v name="$1" '$3 == name { print $1 }'; }
bottom=$((16#$(symbol board_stack_bottom)))
top=$((16#$(symbol board_stack_top)))
work=$(mktemp -d)
pid=
trap 'kill "$pid" 2> /dev/null; rm -rf "$work"' EXIT

mkfifo "$work/monitor"
# QEMU's own bound, past the wait below and short of CTest's: killed with this script, it ends.
timeout -k 5 90 bash "$qemu" "$image" -semihosting-config enable=off -serial "file:$work/out" -monitor stdio \
    -icount shift=0,sleep=off -rtc base=2106-02-07T06:28:13,clock=vm < "$work/monitor" \
    > "$work/monitor-out" 2> "$work/monitor-err" &
pid=$!
exec 3> "$work/monitor"
# Waits for the report; the ceiling only ends a hung run.
for _ in $(seq 600); do
    grep -q 'fatal range error' "$work/out" 2> /dev/null && break
    kill -0 "$pid" 2> /dev/null || fail "QEMU ended early: $(cat "$work/monitor-err")"
    sleep 0.1
done
grep -q 'fatal range error' "$work/out" || fail "no range report in 60 s"
# The report's last byte is written before the halt; the monitor then reads a stopped image.
printf 'stop\npmemsave %d %d "%s"\nquit\n' "$bottom" $((top - bottom)) "$work/stack" >&3
exec 3>&-
wait "$pid"
pid=
[ -s "$work/stack" ] || fail "QEMU's monitor saved no stack: $(cat "$work/monitor-err")"
untouched=$(od -A n -v -t x4 -w4 "$work/stack" | awk '$1 != "57414954" { done = 1 } !done { n++ } END { print n * 4 }')
used=$((top - bottom - untouched))
[ "$untouched" -gt 0 ] || fail "no painted word left: the stack was used to its end"
[ "$used" -le "$bound" ] || fail "the loop's stack went $used bytes deep, past its computed bound of $bound"
echo "ok: the loop's stack went $used bytes deep, within its computed bound of $bound"
