#!/usr/bin/env bash
# End-to-end checks of the real program: end_to_end.sh PROGRAM CASE
# Each case starts the program as a user or a pipeline would and checks what it writes and how
# it ends. Counts and shapes are checked, never durations. TERVOK_EMULATOR, when set, is the
# command that runs the program (qemu-user for a cross build); TERVOK_SANITIZED is set for a
# build with sanitizers. A case that needs root skips (exit status 77) with its reason.
set -u
program=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r -a emulator <<< "${TERVOK_EMULATOR:-}"

skip() {
    echo "skipped ($case_name): $*"
    exit 77
}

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

# Real-time cases: the scheduling and locked memory a started program got, as a user checks
# them (chrt -p, VmLck), after it has had time to start. Prints "POLICY PRIORITY LOCKED_KB".
granted_of() {
    local pid=$1 policy priority locked
    sleep 0.5
    chrt -p "$pid" > "$work/chrt"
    policy=$(sed -n 's/.*scheduling policy: \(SCHED_[A-Z]*\).*/\1/p' "$work/chrt")
    priority=$(sed -n 's/.*scheduling priority: \([0-9]*\).*/\1/p' "$work/chrt")
    locked=$(awk '/^VmLck:/ { print $2 }' "/proc/$pid/status")
    echo "$policy $priority $locked"
}

needs_root() {
    [ "$(id -u)" -eq 0 ] || skip "needs root: $*"
    # A container may withhold real-time scheduling even from root.
    chrt -f 1 true 2> /dev/null || skip "real-time scheduling is withheld here, even from root"
}

# The command that runs the program as an unprivileged user with no capabilities, the given
# RLIMIT_RTPRIO and no lockable memory, from a copy anyone may run.
as_nobody() {
    local rtprio=$1 copy=$work/bin
    mkdir -p "$copy" && cp "$program" "$copy/tervok" && chmod 755 "$work" "$copy" "$copy/tervok"
    nobody=(prlimit --rtprio="$rtprio" --memlock=0
            setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all
            "${emulator[@]}" "$copy/tervok")
}

# Starts the command "$@" (which execs the program, so that its process is the program's), reads
# what it got, stops it, and checks its lines and its silence on standard error.
run_and_read_grant() {
    "$@" > "$work/out" 2> "$work/err" &
    local pid=$!
    granted=$(granted_of "$pid")
    kill "$pid"
    wait "$pid" 2> /dev/null
    check_progress_lines "$work/out" > /dev/null || exit 1
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    echo "got: $granted"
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
    timeout -s TERM 0.6 "${emulator[@]}" "$program" 2> "$work/err" | cat > "$work/out"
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
    timeout 10 "${emulator[@]}" "$program" > /dev/full 2> "$work/err"
    expect_fatal_device_error $? "No space left on device"
    ;;
closed_pipe)
    # The reader is gone before the first write or soon after: a broken pipe is reported, and
    # the program is not killed by SIGPIPE.
    timeout 10 "${emulator[@]}" "$program" 2> "$work/err" | true
    expect_fatal_device_error "${PIPESTATUS[0]}" "Broken pipe"
    ;;
closed_stdout)
    timeout 10 "${emulator[@]}" "$program" 2> "$work/err" >&-
    expect_fatal_device_error $? "Bad file descriptor"
    ;;
slow_reader)
    # A reader that takes three bytes at a time: every line still arrives whole and once.
    timeout -s TERM 0.6 "${emulator[@]}" "$program" 2> "$work/err" | dd bs=3 status=none > "$work/out"
    lines=$(check_progress_lines "$work/out") || exit 1
    [ "$lines" -ge 3 ] || fail "only $lines lines"
    check_increasing "$work/out"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    ;;
stop_continue)
    # Stopped for a second, the program misses about twenty grid points; on continuing it runs
    # them back to back and goes on on the same grid, so the line count matches the time run.
    "${emulator[@]}" "$program" > "$work/out" 2> "$work/err" &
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
    # Grid points from the first line's stamp to the kill: start-up time, which an emulator
    # makes long, does not count.
    read -r first_seconds first_nanoseconds <<< "$(head -c 40 "$work/out" | tr -d ':' | cut -d ' ' -f 2,3)"
    first=$((first_seconds * 1000000000 + first_nanoseconds))
    expected=$(( (end - first) / 50000000 + 1 ))
    [ "$lines" -ge $((expected - 3)) ] && [ "$lines" -le $((expected + 1)) ] \
        || fail "$lines lines for $expected grid points"
    back_to_back=$(tr '\r' '\n' < "$work/out" | awk '{ s = $1; sub(":", "", s); t = (s % 100000) * 1e9 + $2;
        if (NR > 1 && t - last < 25e6) n++; last = t } END { print n + 0 }')
    [ "$back_to_back" -ge 12 ] || fail "only $back_to_back passes ran back to back after the stop"
    check_increasing "$work/out"
    ;;
arguments_and_environment)
    # Arguments and environment change nothing: the program reads neither.
    timeout -s TERM 0.4 env -i TERVOK_PERIOD=1 HOME=/nonexistent "${emulator[@]}" "$program" --help -v 10 \
        > "$work/out" 2> "$work/err"
    [ $? -eq 124 ] || fail "ended before it was stopped"
    lines=$(check_progress_lines "$work/out") || exit 1
    # About nine lines; a period or count taken from them would give far more or fewer.
    [ "$lines" -ge 3 ] && [ "$lines" -le 20 ] || fail "$lines lines in 0.4 s"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    ;;
file_size_limit)
    # A write past RLIMIT_FSIZE fails with EFBIG once SIGXFSZ is ignored: reported, not killed.
    (ulimit -f 1 && exec timeout 20 "${emulator[@]}" "$program" > "$work/out" 2> "$work/err")
    expect_fatal_device_error $? "File too large"
    ;;
real_time_granted)
    needs_root "to grant real-time scheduling and locked memory"
    capabilities=$(awk '/^CapEff:/ { print $2 }' /proc/self/status)
    (( (16#$capabilities >> 14) & 1 )) || skip "root here lacks CAP_IPC_LOCK, so no memory can be locked"
    run_and_read_grant "${emulator[@]}" "$program"
    read -r policy priority locked <<< "$granted"
    [ "$policy" = SCHED_FIFO ] && [ "$priority" = 40 ] || fail "got $policy at $priority, not SCHED_FIFO at 40"
    if [ ${#emulator[@]} -gt 0 ]; then
        echo "memory lock not checked: under ${emulator[0]} it would lock the emulator's memory"
    elif [ -n "${TERVOK_SANITIZED:-}" ]; then
        echo "memory lock not checked: a sanitizer's shadow memory is too large to lock"
    else
        [ "${locked:-0}" -gt 0 ] || fail "no memory locked"
    fi
    chrt -p $$ | grep -q SCHED_OTHER || fail "the policy leaked to the caller"
    ;;
real_time_kept)
    needs_root "to start a process under SCHED_RR"
    run_and_read_grant chrt -r 10 "${emulator[@]}" "$program"
    read -r policy priority locked <<< "$granted"
    [ "$policy" = SCHED_RR ] && [ "$priority" = 10 ] || fail "got $policy at $priority, not the SCHED_RR at 10 it was started with"
    ;;
real_time_refused)
    needs_root "to drop to an unprivileged user"
    as_nobody 0
    run_and_read_grant "${nobody[@]}"
    read -r policy priority locked <<< "$granted"
    [ "$policy" = SCHED_OTHER ] || fail "got $policy unprivileged"
    [ "${locked:-0}" -eq 0 ] || fail "memory locked unprivileged"
    ;;
real_time_within_limit)
    needs_root "to drop to an unprivileged user"
    prlimit --rtprio=20 true 2> /dev/null || skip "RLIMIT_RTPRIO cannot be raised to 20 here (no CAP_SYS_RESOURCE)"
    as_nobody 20
    run_and_read_grant "${nobody[@]}"
    read -r policy priority locked <<< "$granted"
    [ "$policy" = SCHED_FIFO ] && [ "$priority" = 20 ] || fail "got $policy at $priority, not SCHED_FIFO at the limit 20"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
