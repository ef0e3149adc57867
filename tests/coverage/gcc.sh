#!/usr/bin/env bash
# The coverage gate with GCC: tests/coverage/gcc.sh (make coverage-gcc), from anywhere.
# Builds the preset coverage-gcc, runs the unit and end-to-end cases, merges the counters every
# process left (tests/coverage/gcov_flush.cpp) into .gcda files with gcov-tool merge-stream,
# reads them with gcov --conditions, and fails unless every line, branch and condition of the
# system's code is reached or excused by tests/coverage/unreachable.txt (tests/coverage/
# gcc_gate.py says how they are counted). Needs GCC 14 or later, for its condition coverage
# (Debian 13's g++): with an older GCC, skipped (status 77). TERVOK_JOBS, when set, is the
# build's and the tests' parallelism. The reports are left in build/coverage-gcc/gcov-reports.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=tests/coverage
build=build/coverage-gcc

major=$(g++ -dumpversion | cut -d. -f1)
if [ "$major" -lt 14 ]; then
    echo "GCC $major has no condition coverage (-fcondition-coverage came with GCC 14): skipped"
    exit 77
fi
gcov=$(command -v "gcov-$major" || command -v gcov) \
    || { echo "FAIL: no gcov for GCC $major"; exit 1; }
gcov_tool=$(command -v "gcov-tool-$major" || command -v gcov-tool) \
    || { echo "FAIL: no gcov-tool for GCC $major"; exit 1; }
command -v python3 > /dev/null || { echo "python3 is not installed: skipped"; exit 77; }

# The probe: reports with a line not run, a branch not taken, a condition outcome not shown
# independent and an exception edge must fail the analysis, which names the first three and
# leaves out the fourth, and not the branches and conditions reached only together, by two units
# or two instantiations of a template; with those three lines excused they must pass it.
probe=$here/gcc_probe
said=$(mktemp)
trap 'rm -f "$said"' EXIT
probe_reports=("$probe/unit_a.json" "$probe/unit_b.json")
if python3 "$here/gcc_gate.py" /dev/null "${probe_reports[@]}" > "$said" 2>&1; then
    echo "FAIL: the analysis passes the probe's reports, which miss a line, a branch, a condition"
    exit 1
fi
if ! diff <(grep -E '^[^ ]+:[0-9]+: ' "$said") "$probe/expected.txt"; then
    echo "FAIL: the analysis names other misses of the probe's reports than those above"
    exit 1
fi
if ! python3 "$here/gcc_gate.py" "$probe/excused.txt" "${probe_reports[@]}" > "$said"; then
    cat "$said"
    echo "FAIL: the analysis refuses the probe's reports with every miss excused"
    exit 1
fi

jobs=()
[ -z "${TERVOK_JOBS:-}" ] || jobs=(-j "$TERVOK_JOBS")
cmake --preset coverage-gcc
cmake --build --preset coverage-gcc "${jobs[@]}"

# Counters of an earlier run would be merged into this one's.
streams=$build/gcov-streams
find "$build" -name '*.gcda' -delete
rm -f "$streams"/stream-*
tests_status=0
ctest --preset coverage-gcc -L '^(unit|end_to_end)$' "${jobs[@]}" || tests_status=$?

# Each process's record into a file of its own, merged into the .gcda files by a run of
# gcov-tool merge-stream each: GCC 14.2's merge-stream adds a stream to the .gcda files on disk,
# but does not add up two records of one unit within one stream.
records=$build/gcov-records
rm -rf "$records"
mkdir -p "$records"
python3 - "$streams" "$records" << 'EOF'
import os, struct, sys
folder, records = sys.argv[1:]
recorded = signalled = unsized = not_fitted = 0
for name in sorted(os.listdir(folder)):
    with open(os.path.join(folder, name), "rb") as stream:
        data = stream.read()
    if len(data) < 16:
        unsized += 1
        continue
    used, lost = struct.unpack_from("<QQ", data)
    not_fitted += lost
    signalled += used == 0 and lost == 0
    at = 16
    while at < 16 + used:
        (length,) = struct.unpack_from("<Q", data, at)
        recorded += 1
        with open(os.path.join(records, f"{recorded:05}"), "wb") as out:
            out.write(data[at + 8 : at + 8 + length])
        at += 8 + length
print(f"processes measured: {recorded}; ended by a signal, not measured: {signalled}; "
      f"stream not sized (a file-size limit), not measured: {unsized}")
if not_fitted:
    sys.exit(f"FAIL: {not_fitted} processes' counters did not fit their stream "
             "(stream_size in tests/coverage/gcov_flush.cpp)")
EOF
for record in "$records"/*; do
    "$gcov_tool" merge-stream "$record" > /dev/null
done

# One report a unit, every unit of the build: a unit no process ran counts as never run.
reports=$build/gcov-reports
rm -rf "$reports"
mkdir -p "$reports"
number=0
while IFS= read -r -d '' notes; do
    number=$((number + 1))
    notes=$(realpath "$notes")
    (cd "$build" && "$gcov" --branch-probabilities --conditions --json-format --stdout "$notes") \
        > "$reports/$number.json" 2>> "$reports/gcov.log"
done < <(find "$build" -name '*.gcno' -print0 | sort -z)

exclusions=$here/unreachable.txt
[ -f "$exclusions" ] || { echo "no $exclusions: nothing excused"; exclusions=/dev/null; }
gate_status=0
python3 "$here/gcc_gate.py" "$exclusions" "$reports"/*.json || gate_status=$?
if [ "$tests_status" -ne 0 ]; then
    echo "FAIL: the tests failed (ctest status $tests_status)"
    exit 1
fi
[ "$gate_status" -eq 0 ] || { echo "FAIL: GCC's coverage is below 100 %"; exit 1; }
echo "GCC's coverage: every line, branch and condition reached or excused"
