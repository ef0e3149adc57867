#!/usr/bin/env bash
# System calls per tick of the real program, counted under strace: in steady state (after the
# first sleep) a tick may make only the write of its line and the absolute sleep; clock reads go
# through the vDSO and never reach the kernel.
set -u
program=$1
if ! command -v strace > /dev/null; then
    echo "strace is not installed (apt-get install strace): skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
