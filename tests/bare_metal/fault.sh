#!/usr/bin/env bash
# The board's image under a fault, in virtual time: fault.sh IMAGE NM CASE START
# IMAGE is the image with tests/bare_metal/Fault_Steering.cpp, which raises at its third tick the
# fault CASE names; START is svc (the processor started in Supervisor mode) or hyp (in Hyp mode,
# QEMU's virt machine with virtualization on). Each fault ends the image with status 1:
#   undefined  the report names the undefined instruction and its address
#   unmapped   a write to an unmapped address: a data abort, its address and the instruction's
#   stack      a stack run into its guard: a stack overflow, the address in the guard
#   svc        a supervisor call that is not semihosting's exit: reported as one
#   report     the UART unmapped, then a fault: the report's write faults, and the image ends at
#              once, without a report, instead of faulting again for ever
#   uart       the UART full for ever, then a fault: the report's write gives up, and the image ends
# QEMU runs in the foreground with its own bound, shorter than CTest's: a hung image ends with it.
set -u
image=$1
nm=$2
case=$3
start=$4
here=$(cd "$(dirname "$0")" && pwd)
qemu=$here/../../platform/host/bare_metal/qemu-virt.sh
fail() { echo "FAIL: $*"; exit 1; }
command -v qemu-system-arm > /dev/null || { echo "skipped: qemu-system-arm is not installed (apt-get install qemu-system-arm)"; exit 77; }
case "$start" in
svc) machine=virt ;;
hyp) machine=virt,virtualization=on ;;
*) echo "unknown start $start"; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

timeout -k 5 60 bash "$qemu" "$image" -M "$machine" -monitor none -serial stdio \
    -icount shift=0,sleep=off -rtc base=2026-12-21T00:00:00,clock=vm < /dev/null > "$work/out" \
    2> "$work/qemu-err"
status=$?
[ "$status" -ne 124 ] || fail "the image had not ended after 60 s: $(tail -c 300 "$work/out")"
[ "$status" -eq 1 ] || fail "exit status $status, not 1: $(tail -c 300 "$work/out") $(cat "$work/qemu-err")"
output=$(tr '\r' '\n' < "$work/out")

# The address of a label of Fault_Steering.cpp, as the report writes it.
address() {
    local value
    value=$("$nm" "$image" | awk -v name="$1" '$3 == name { print $1 }')
    [ -n "$value" ] || fail "no symbol $1 in $image"
    printf '0x%x' $((16#$value))
}
expect() {
    local pattern="^tervok: fatal processor error: $1 \(at platform/host/armv7a/Start\.cpp:[0-9]+, in board_exception\)$"
    [[ $output =~ $pattern ]] || fail "not the report of $case: '$output'"
    echo "ok ($start): $output"
}

case "$case" in
undefined) expect "undefined instruction at $(address board_fault_undefined)" ;;
unmapped) expect "data abort at $(address board_fault_write) writing 0x10000000" ;;
stack) expect "stack overflow: data abort at $(address board_fault_push) writing 0x400ff[0-9a-f]{3}" ;;
svc) expect "supervisor call at $(address board_fault_svc)" ;;
report | uart)
    [ -z "$output" ] || fail "output where the UART took none: '$output'"
    echo "ok ($start): status 1, no output"
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
