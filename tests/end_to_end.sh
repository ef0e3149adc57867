#!/usr/bin/env bash
# End-to-end checks of the real program: end_to_end.sh PROGRAM CASE
# Each case starts the program as a user or a pipeline would and checks what it writes and how
# it ends. Counts and shapes are checked, never durations.
set -u
program=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    for f in "$work"/*; do [ -f "$f" ] && { echo "--- $(basename "$f"):"; head -c 2000 "$f" | od -c | head -20; }; done >&2
    exit 1
}

line_pattern='^ [0-9]+: [0-9]+ computed\.\.\.   $'

# Splits the progress output at its carriage returns and checks every line; prints the count.
check_progress_lines() {
    local file=$1
    [ -s "$file" ] || fail "no output"
    [ "$(tr -d -c '\n' < "$file" | wc -c)" -eq 0 ] || fail "a line feed in the progress output"
    [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" = '\r' ] || fail "output does not end with a whole line"
    local bad
    bad=$(tr '\r' '\n' < "$file" | grep -c -v -E "$line_pattern")
    [ "$bad" -eq 0 ] || fail "$bad malformed progress lines"
    tr '\r' '\n' < "$file" | wc -l
}

# Every stamp must be later than the one before: no line is doubled or torn apart.
check_increasing() {
    tr '\r' '\n' < "$1" | awk '{ s = $1; sub(":", "", s); t = s * 1000000000 + $2;
        if (NR > 1 && t <= last) { print "stamp " NR " not after the one before"; exit 1 } last = t }' \
        || fail "stamps do not increase"
}

expect_fatal_device_error() {
    local status=$1 error_text=$2
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    [ "$(wc -l < "$work/err")" -eq 1 ] || fail "report is not one line"
    grep -q -E "^tervok: fatal device error: write of the progress line to standard output: $error_text \(at .*\)$" "$work/err" \
        || fail "report does not name the device error"
}

case "$case_name" in
pipe)
    timeout -s TERM 0.6 "$program" 2> "$work/err" | cat > "$work/out"
    status=${PIPESTATUS[0]}
    [ "$status" -eq 124 ] || fail "ended with status $status before it was stopped"
    lines=$(check_progress_lines "$work/out") || exit 1
    [ "$lines" -ge 3 ] || fail "only $lines lines"
    check_increasing "$work/out"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    seconds=$(head -c 12 "$work/out" | tr -d ' :' | cut -c1-10)
    now=$(date +%s)
    [ $((now - seconds)) -lt 120 ] && [ $((seconds - now)) -lt 120 ] || fail "stamp $seconds is not the wall clock"
    ;;
dev_full)
    timeout 10 "$program" > /dev/full 2> "$work/err"
    expect_fatal_device_error $? "No space left on device"
    ;;
closed_pipe)
    # The reader is gone before the first write or soon after: a broken pipe is reported, and
    # the program is not killed by SIGPIPE.
    timeout 10 "$program" 2> "$work/err" | true
    expect_fatal_device_error "${PIPESTATUS[0]}" "Broken pipe"
    ;;
closed_stdout)
    timeout 10 "$program" 2> "$work/err" >&-
    expect_fatal_device_error $? "Bad file descriptor"
    ;;
slow_reader)
    # A reader that takes three bytes at a time: every line still arrives whole and once.
    timeout -s TERM 0.6 "$program" 2> "$work/err" | dd bs=3 status=none > "$work/out"
    lines=$(check_progress_lines "$work/out") || exit 1
    [ "$lines" -ge 3 ] || fail "only $lines lines"
    check_increasing "$work/out"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    ;;
stop_continue)
    # Stopped for a second, the program misses about twenty grid points; on continuing it runs
    # them back to back and goes on on the same grid, so the line count matches the time run.
    start=$(date +%s%N)
    "$program" > "$work/out" 2> "$work/err" &
    pid=$!
    sleep 0.4
    kill -STOP "$pid"
    sleep 1
    kill -CONT "$pid"
    sleep 0.6
    kill "$pid"
    end=$(date +%s%N)
    wait "$pid" 2> /dev/null
    lines=$(check_progress_lines "$work/out") || exit 1
    expected=$(( (end - start) / 50000000 + 1 ))
    [ "$lines" -ge $((expected - 4)) ] && [ "$lines" -le $((expected + 1)) ] \
        || fail "$lines lines for $expected grid points"
    back_to_back=$(tr '\r' '\n' < "$work/out" | awk '{ s = $1; sub(":", "", s); t = (s % 100000) * 1e9 + $2;
        if (NR > 1 && t - last < 25e6) n++; last = t } END { print n + 0 }')
    [ "$back_to_back" -ge 12 ] || fail "only $back_to_back passes ran back to back after the stop"
    check_increasing "$work/out"
    ;;
arguments_and_environment)
    # Arguments and environment change nothing: the program reads neither.
    timeout -s TERM 0.4 env -i TERVOK_PERIOD=1 HOME=/nonexistent "$program" --help -v 10 \
        > "$work/out" 2> "$work/err"
    [ $? -eq 124 ] || fail "ended before it was stopped"
    lines=$(check_progress_lines "$work/out") || exit 1
    # About nine lines; a period or count taken from them would give far more or fewer.
    [ "$lines" -ge 3 ] && [ "$lines" -le 20 ] || fail "$lines lines in 0.4 s"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
