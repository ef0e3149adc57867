#!/usr/bin/env bash
# Budgets of the real program, counted by a tool, never timed: budget.sh PROGRAM CASE
#
#   syscalls  under strace: in steady state (after the first sleep) a tick may make only the
#             write of its line and the absolute sleep; clock reads go through the vDSO.
#   valgrind  under memcheck for one second and for two: no memory error in either run, and the
#             same number of heap allocations after two seconds as after one (whatever the C++
#             runtime takes before main, the loop adds nothing).
#
# A case whose tool is not installed is skipped (exit status 77).
set -u
program=$1
case_name=$2
case "$case_name" in
syscalls) tool=strace ;;
valgrind) tool=valgrind ;;
*) echo "unknown case $case_name"; exit 2 ;;
esac
if ! command -v "$tool" > /dev/null; then
    echo "$tool is not installed (apt-get install $tool): skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

syscalls() {
    timeout -s TERM 1 strace -f -qq -o "$work/trace" "$program" > /dev/null 2> "$work/err"
    if ! grep -q clock_nanosleep "$work/trace"; then
        echo "FAIL: no sleep traced (is ptrace allowed here?)"; cat "$work/err"; exit 1
    fi

    # Names of the calls after the first sleep, interrupted calls and signal lines left out.
    awk '/clock_nanosleep\(/ { steady = 1 }
         steady && /^[0-9]+ +[a-z_0-9]+\(/ { sub(/^[0-9]+ +/, ""); sub(/\(.*/, ""); print }' \
        "$work/trace" > "$work/calls"

    sleeps=$(grep -c -x clock_nanosleep "$work/calls")
    writes=$(grep -c -x write "$work/calls")
    others=$(grep -v -x -e clock_nanosleep -e write "$work/calls" | sort | uniq -c)
    echo "steady state: $writes writes, $sleeps sleeps"
    if [ -n "$others" ]; then
        echo "FAIL: other system calls in steady state:"; echo "$others"; exit 1
    fi
    if [ "$writes" -lt 5 ]; then
        echo "FAIL: only $writes ticks traced"; exit 1
    fi
    # Sleep, write, sleep, write...: one of each per tick, the last sleep possibly cut by the stop.
    if [ $((sleeps - writes)) -lt 0 ] || [ $((sleeps - writes)) -gt 1 ]; then
        echo "FAIL: $writes writes against $sleeps sleeps"; exit 1
    fi
    if awk '/clock_nanosleep\(/ { steady = 1 } steady && /^[0-9]+ +write\(/ && !/^[0-9]+ +write\(1,/' "$work/trace" | grep -q .; then
        echo "FAIL: a write to another descriptor than standard output"; exit 1
    fi
    echo "ok: 2 system calls per tick"
}

valgrind_run() {
    for seconds in 1 2; do
        timeout -s TERM "$seconds" valgrind --tool=memcheck --error-exitcode=1 \
            --log-file="$work/valgrind.$seconds" "$program" > "$work/out.$seconds"
        grep -q 'ERROR SUMMARY: 0 errors' "$work/valgrind.$seconds" \
            || { echo "FAIL: memory errors in the $seconds s run:"; cat "$work/valgrind.$seconds"; exit 1; }
        [ "$(tr -d -c '\r' < "$work/out.$seconds" | wc -c)" -ge 1 ] \
            || { echo "FAIL: the program did not tick under valgrind"; exit 1; }
        allocations[seconds]=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$work/valgrind.$seconds")
        echo "after $seconds s: ${allocations[seconds]} allocations, $(tr -d -c '\r' < "$work/out.$seconds" | wc -c) ticks"
    done
    if [ -z "${allocations[1]}" ] || [ "${allocations[1]}" != "${allocations[2]}" ]; then
        echo "FAIL: allocations grow while the program runs"; exit 1
    fi
    echo "ok: no memory error, no allocation in the loop"
}

case "$case_name" in
syscalls) syscalls ;;
valgrind) valgrind_run ;;
esac
