#!/usr/bin/env bash
# The board's image started in User mode, as a loader that dropped its privileges would leave it:
# user_start.sh IMAGE. QEMU's debugger (gdb-multiarch, on QEMU's gdb stub over a pipe) sets the
# processor's mode to User at the reset's first instruction and lets it run. The image cannot set
# up its protection from User mode nor end itself (no debugger takes semihosting's exit from User
# mode): it must write its report and stay stopped, QEMU still running.
set -u
image=$1
work=$(mktemp -d)
gdb_pid=
trap '[ -z "$gdb_pid" ] || kill "$gdb_pid" 2> /dev/null; [ ! -s "$work/qemu.pid" ] || kill "$(cat "$work/qemu.pid")" 2> /dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v qemu-system-arm > /dev/null || { echo "skipped: qemu-system-arm is not installed (apt-get install qemu-system-arm)"; exit 77; }
command -v gdb-multiarch > /dev/null || { echo "skipped: gdb-multiarch is not installed (apt-get install gdb-multiarch)"; exit 77; }

# QEMU has its own bound, past the wait below and short of CTest's: killed with this script, it ends.
qemu="exec timeout -k 5 60 qemu-system-arm -M virt -cpu cortex-a15 -m 128M -nographic -nic none"
qemu+=" -semihosting-config enable=on,target=native -kernel $image -monitor none"
qemu+=" -serial file:$work/out -icount shift=0,sleep=off -pidfile $work/qemu.pid -S -gdb stdio"
# shellcheck disable=SC2016 # $cpsr is the debugger's register, not the shell's
gdb-multiarch -q -batch -nx -ex "target remote | $qemu" -ex 'set $cpsr = 0x1d0' -ex continue \
    > "$work/gdb-out" 2>&1 &
gdb_pid=$!
report='tervok: fatal processor error: started in User mode, which cannot set up the vectors, the memory map or the stack guard'
for _ in $(seq 300); do
    grep -q -F "$report" "$work/out" 2> /dev/null && break
    kill -0 "$gdb_pid" 2> /dev/null || fail "the debugger or QEMU ended: $(cat "$work/gdb-out")"
    sleep 0.1
done
[ "$(cat "$work/out" 2> /dev/null)" = "$report" ] || fail "not the report: '$(cat "$work/out" 2> /dev/null)' $(cat "$work/gdb-out")"
kill -0 "$(cat "$work/qemu.pid")" 2> /dev/null || fail "QEMU ended: the image did not stay stopped"
echo "ok: $report"
