#!/usr/bin/env bash
# CTest with a preset, then each test it skipped with the reason that test gave (its last line of
# output), which CTest itself keeps only in its log: ctest.sh PRESET BUILD_DIR [CTEST ARGS...]
set -u
preset=$1
build=$2
shift 2
ctest --preset "$preset" "$@" | tee "$build/ctest.out"
status=${PIPESTATUS[0]}
mapfile -t skipped < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$build/ctest.out")
if [ ${#skipped[@]} -gt 0 ]; then
    echo
    echo "Skipped, with the reason each gave:"
    for name in "${skipped[@]}"; do
        reason=$(awk -v name="$name" '
            $0 ~ /^[0-9]+\/[0-9]+ Test: / { mine = ($3 == name); next }
            mine && /^<end of output>$/ { mine = 0 }
            mine && NF > 0 && !/^-+$/ && !/^Output:$/ && !/^(Command|Directory):/ && !/start time:/ { last = $0 }
            END { print last }' "$build/Testing/Temporary/LastTest.log")
        echo "  $name: ${reason:-no reason given}"
    done
fi
exit "$status"
