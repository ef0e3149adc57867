#!/usr/bin/env bash
# The coverage gate's probe: probe.sh SOURCE_DIR
# The gate must fail an untested branch, so this copies the tree (without its builds), adds to
# a system source an `if` that no test takes, a line that no test runs and a decision one of
# whose conditions no test makes matter, runs the whole coverage run on the copy and requires
# the gate to fail and to name each of them. On the same measurements it then requires that
# exclusion entries for those lines excuse them, and that an entry which excuses nothing fails
# the gate as stale. The checks are on what the gate names, not only on its status, so the probe
# means the same whatever else the gate finds.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL (coverage probe): $*" >&2
    exit 1
}

tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$work" -xf -

# The untested code, at the top of Decimal_Image::put for unsigned values: no test writes
# 3999999937 or 3999999938, and 0 is written often.
target=platform/src/Decimal_Image.cpp
anchor='char* put(char* out, std::uint32_t value) {'
grep -q -x -F "$anchor" "$work/$target" || fail "$target no longer has the line: $anchor"
at=$(grep -n -x -F "$anchor" "$work/$target" | cut -d: -f1)
branch_line=$((at + 1))
body_line=$((at + 2))
brace_line=$((at + 3)) # the body's closing brace, in the body's region
decision_line=$((at + 4))
sed -i "${at}a\\
    if (value == 3'999'999'937U) {\\
        out[0] = '+';\\
    }\\
    if (value == 3'999'999'938U || value == 0U) {\\
        out[0] = ' ';\\
    }" "$work/$target"

cd "$work"
cmake --preset coverage > "$work/configure.log" 2>&1 || fail "configure: $(tail -5 "$work/configure.log")"
cmake --build --preset coverage > "$work/build.log" 2>&1 || fail "build: $(tail -20 "$work/build.log")"
status=0
TERVOK_COVERAGE_EXCLUSIONS=$work/none.txt
: > "$TERVOK_COVERAGE_EXCLUSIONS"
export TERVOK_COVERAGE_EXCLUSIONS
bash tests/coverage/coverage.sh . build/coverage > "$work/gate.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the gate ended with status $status, not 1 (a fail): $(tail -20 "$work/gate.log")"
for expected in \
    "$target:$branch_line: column 9: \`value == 3'999'999'937U\` never true" \
    "$target:$body_line: line never run" \
    "$target:$decision_line: column 9: condition 1 \`value == 3'999'999'938U\` of the decision at $decision_line:9 not shown to matter alone"; do
    grep -q -F "  $expected" "$work/gate.log" || fail "the gate did not name: $expected"
    echo "named: $expected"
done

# Exclusions on the same measurements: entries for the three lines excuse them...
gate=(python3 tests/coverage/gate.py . build/coverage/coverage.json build/coverage/coverage.lcov)
{
    echo "# the probe's own entries"
    for line in "$branch_line" "$body_line" "$brace_line" "$decision_line"; do
        echo "$target:$line: the probe's untested code"
    done
} > "$work/excused.txt"
"${gate[@]}" "$work/excused.txt" > "$work/excused.log" || true
if grep -q -F "  $target:" "$work/excused.log"; then
    fail "an entry did not excuse its line: $(grep -F "  $target:" "$work/excused.log")"
fi
echo "excused: $target:$branch_line to :$decision_line"

# ...and an entry for a line that nothing misses fails the gate, named as stale.
{
    cat "$work/excused.txt"
    echo "$target:1: not missed at all"
} > "$work/stale.txt"
status=0
"${gate[@]}" "$work/stale.txt" > "$work/stale.log" || status=$?
[ "$status" -eq 1 ] || fail "a stale entry left the gate with status $status, not 1"
grep -q -F "$target:1 excuses nothing that is missed" "$work/stale.log" \
    || fail "the gate did not name the stale entry: $(tail -5 "$work/stale.log")"
echo "stale: $target:1 refused"
echo "The coverage gate fails an untested branch, line and condition, and a stale exclusion."
