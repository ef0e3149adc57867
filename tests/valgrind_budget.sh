#!/usr/bin/env bash
# The real program under valgrind's memcheck, for one second and for two: no memory error in
# either run, and the same number of heap allocations after two seconds as after one (whatever
# the C++ runtime takes before main, the loop adds nothing).
set -u
program=$1
if ! command -v valgrind > /dev/null; then
    echo "valgrind is not installed (apt-get install valgrind): skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
