#!/usr/bin/env bash
# End-to-end checks of the real program: end_to_end.sh PROGRAM CASE
# Each case starts the program as a user or a pipeline would and checks what it writes and how
# it ends. Counts and shapes are checked, never durations: a case waits for the lines it needs,
# with a generous ceiling only to end a run that hangs, so a slow or busy machine passes too. TERVOK_EMULATOR, when set, is the
# command that runs the program (qemu-user for a cross build); TERVOK_SANITIZED is set for a
# build with sanitizers. A case that needs root skips (exit status 77) with its reason.
set -u
program=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r -a emulator <<< "${TERVOK_EMULATOR:-}"
emulator_name=${emulator[0]:-}
# Under qemu-user a lock would be the emulator's: once the program gave back CAP_IPC_LOCK, each
# later mapping of the emulator would count against RLIMIT_MEMLOCK and fail. So root starts the
# emulator without the capability, and the program runs unlocked there.
plain_emulator=("${emulator[@]}")
if [ ${#emulator[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
    emulator=(setpriv --bounding-set=-ipc_lock --inh-caps=-ipc_lock "${emulator[@]}")
fi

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
ceiling=120 # seconds: only a hung run takes this long
[ "$case_name" != smoke ] || ceiling=30 # the first line, even under an emulator

lines_in() { tr -d -c '\r' < "$1" | wc -c; }

# Waits until file holds at least count progress lines, or fails once the ceiling is reached.
wait_for_lines() {
    local file=$1 count=$2 waited=0
    while [ "$(lines_in "$file")" -lt "$count" ]; do
        [ "$waited" -lt $((ceiling * 20)) ] || fail "only $(lines_in "$file") of $count lines after $ceiling s"
        sleep 0.05
        waited=$((waited + 1))
    done
}

# Starts "$@" with its output through a pipe to the reader command in $reader (a pipe, as a
# shell pipeline gives it), waits for count lines, stops the program and lets the reader drain.
run_through_pipe() {
    local count=$1
    shift
    mkfifo "$work/pipe"
    $reader < "$work/pipe" > "$work/out" &
    local reader_pid=$!
    "$@" > "$work/pipe" 2> "$work/err" &
    local pid=$!
    wait_for_lines "$work/out" "$count"
    kill "$pid"
    wait "$pid" 2> /dev/null
    status=$?
    wait "$reader_pid"
}

# Stamps of the progress lines in nanoseconds, one per line (seconds taken modulo 10^5, so
# that awk's doubles hold them exactly).
stamps_of() {
    tr '\r' '\n' < "$1" | awk '{ s = $1; sub(":", "", s); printf "%.0f\n", (s % 100000) * 1e9 + $2 }'
}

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

# Real-time cases: what a started program holds once it ticks, as a user checks it (chrt -p,
# /proc/PID/status). Prints "POLICY PRIORITY LOCKED_KB CAP_EFF CAP_PRM NO_NEW_PRIVS"; the policy
# as chrt names it, SCHED_FIFO|SCHED_RESET_ON_FORK for one that children do not inherit.
granted_of() {
    local pid=$1 policy priority
    wait_for_lines "$work/out" 2 # the first tick comes after start-up has taken and given back
    chrt -p "$pid" > "$work/chrt"
    policy=$(sed -n 's/.*scheduling policy: \(SCHED_[A-Z_|]*\).*/\1/p' "$work/chrt")
    priority=$(sed -n 's/.*scheduling priority: \([0-9]*\).*/\1/p' "$work/chrt")
    echo "$policy $priority $(awk '/^(VmLck|CapEff|CapPrm|NoNewPrivs):/ { printf "%s ", $2 }' "/proc/$pid/status")"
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
    mkdir -p "$copy" && cp "$program" "$copy/tervok" && chmod 755 "$work" "$copy" "$copy/tervok" \
        || fail "no copy of the program for nobody in $copy"
    nobody=(prlimit --rtprio="$rtprio" --memlock=0
            setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all
            "${plain_emulator[@]}" "$copy/tervok")
}

# Starts the command "$@" (which execs the program, so that its process is the program's), reads
# what it got, stops it, and checks its lines and its silence on standard error.
run_and_read_grant() {
    : > "$work/out"
    "$@" > "$work/out" 2> "$work/err" &
    local pid=$!
    granted=$(granted_of "$pid")
    kill "$pid"
    wait "$pid" 2> /dev/null
    check_progress_lines "$work/out" > /dev/null || exit 1
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    echo "got: $granted"
}

# Once started, nothing is held: no capability, and none to be gained through an exec.
expect_privileges_given_back() {
    [ "$cap_eff" = 0000000000000000 ] && [ "$cap_prm" = 0000000000000000 ] \
        || fail "capabilities kept: effective $cap_eff, permitted $cap_prm"
    [ "$no_new_privs" = 1 ] || fail "no_new_privs is $no_new_privs"
}

# The locked memory, where it can be told: under an emulator it would be the emulator's, and a
# sanitizer's shadow memory is too large to lock.
expect_locked() {
    if [ -n "$emulator_name" ]; then
        echo "memory lock not checked: under $emulator_name the program runs unlocked"
    elif [ -n "${TERVOK_SANITIZED:-}" ]; then
        echo "memory lock not checked: a sanitizer's shadow memory is too large to lock"
    else
        [ "${locked:-0}" -gt 0 ] || fail "no memory locked"
    fi
}

# Real time and locked memory were granted at start-up, and every privilege given back after.
expect_granted_and_given_back() {
    read -r policy priority locked cap_eff cap_prm no_new_privs <<< "$granted"
    [ "$policy" = "SCHED_FIFO|SCHED_RESET_ON_FORK" ] && [ "$priority" = 40 ] \
        || fail "got $policy at $priority $*, not SCHED_FIFO|SCHED_RESET_ON_FORK at 40"
    expect_locked
    expect_privileges_given_back
}

has_capability() { # NUMBER: whether this shell holds it
    (( (16#$(awk '/^CapEff:/ { print $2 }' /proc/self/status) >> $1) & 1 ))
}

# A SIGSYS that was sent, not raised by a refused call, ended the program with status 1 and one
# report that names where it came from: expect_sigsys_sent_report STATUS SENDER.
expect_sigsys_sent_report() {
    local status=$1 sender=$2
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    [ "$(wc -l < "$work/err")" -eq 1 ] || fail "report is not one line"
    grep -q -E "^tervok: fatal signal error: SIGSYS sent $sender, not raised by a refused call \(at .*\)\$" "$work/err" \
        || fail "not the report of a SIGSYS sent $sender: $(cat "$work/err")"
}

expect_fatal_device_error() {
    local status=$1 error_text=$2
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    [ "$(wc -l < "$work/err")" -eq 1 ] || fail "report is not one line"
    grep -q -E "^tervok: fatal device error: write of the progress line to standard output: $error_text \(at .*\)$" "$work/err" \
        || fail "report does not name the device error"
}

case "$case_name" in
smoke)
    "${emulator[@]}" "$program" > "$work/out" 2> "$work/err" &
    pid=$!
    wait_for_lines "$work/out" 1
    kill "$pid"
    wait "$pid" 2> /dev/null
    check_progress_lines "$work/out" > /dev/null || exit 1
    ;;
pipe)
    reader=cat
    run_through_pipe 5 "${emulator[@]}" "$program"
    [ "$status" -eq 143 ] || fail "ended with status $status before it was stopped"
    lines=$(check_progress_lines "$work/out") || exit 1
    check_increasing "$work/out"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    seconds=$(head -c 12 "$work/out" | tr -d ' :' | cut -c1-10)
    now=$(date +%s)
    [ $((now - seconds)) -lt 600 ] && [ $((seconds - now)) -lt 600 ] || fail "stamp $seconds is not the wall clock"
    ;;
dev_full)
    timeout 10 "${emulator[@]}" "$program" > /dev/full 2> "$work/err"
    expect_fatal_device_error $? "No space left on device"
    ;;
valgrind_as_root)
    # As root the program may lock its memory, but under valgrind it does not: valgrind's own
    # memory would be locked with it, and callgrind then runs out of memory before the first line.
    [ "$(id -u)" -eq 0 ] || skip "needs root: only root's lock is unlimited"
    command -v valgrind > /dev/null || skip "valgrind is not installed (apt-get install valgrind)"
    [ -z "$emulator_name" ] || skip "valgrind would run the emulator ($emulator_name)"
    [ -z "${TERVOK_SANITIZED:-}" ] || skip "valgrind cannot run a program built with sanitizers"
    # Without its debug information, which valgrind 3.19 cannot read from Clang 19's coverage
    # build (DWARF 5), and needs no more than the program's symbols here.
    objcopy --strip-debug "$program" "$work/tervok"
    timeout "$ceiling" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$work/tervok" \
        > "$work/out" 2> "$work/err" &
    pid=$!
    while [ "$(lines_in "$work/out")" -lt 3 ] && kill -0 "$pid" 2> /dev/null; do sleep 0.05; done
    kill "$pid" 2> /dev/null || true
    wait "$pid" || true
    ! grep -q -i "out of memory" "$work/err" || fail "valgrind ran out of memory: $(grep -i -m 1 "out of memory" "$work/err")"
    [ "$(lines_in "$work/out")" -ge 3 ] || fail "only $(lines_in "$work/out") lines under callgrind"
    ;;
unread_standard_error)
    # Standard error a full pipe that nobody reads, and the first line fails (/dev/full): the
    # report waits a bounded time for room, then the program ends with status 1 all the same.
    command -v perl > /dev/null || skip "perl is not installed"
    mkfifo "$work/pipe"
    exec 3<> "$work/pipe" # held open and never read
    # 1031 is F_SETPIPE_SZ: a pipe of one page, filled before the program starts.
    fill='use Fcntl; fcntl(STDERR, 1031, 4096) or die; my $flags = fcntl(STDERR, F_GETFL, 0);
          fcntl(STDERR, F_SETFL, $flags | O_NONBLOCK); 1 while syswrite(STDERR, "x" x 4096);
          fcntl(STDERR, F_SETFL, $flags); exec @ARGV'
    timeout "$ceiling" perl -e "$fill" "${emulator[@]}" "$program" > /dev/full 2>&3
    status=$?
    exec 3>&-
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1 (124: the report held the program)"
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
    reader="dd bs=3 status=none"
    run_through_pipe 5 "${emulator[@]}" "$program"
    check_progress_lines "$work/out" > /dev/null || exit 1
    check_increasing "$work/out"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    ;;
stop_continue)
    # Stopped for at least a second, the program owes at least twenty passes. Continued, it runs
    # them back to back and goes on on the same grid: no pass is skipped, so the lines match
    # the grid points between the first and the last stamp, whatever the machine's speed.
    "${emulator[@]}" "$program" > "$work/out" 2> "$work/err" &
    pid=$!
    wait_for_lines "$work/out" 3
    kill -STOP "$pid"
    sleep 1
    before=$(lines_in "$work/out")
    kill -CONT "$pid"
    wait_for_lines "$work/out" $((before + 30))
    kill "$pid"
    wait "$pid" 2> /dev/null
    lines=$(check_progress_lines "$work/out") || exit 1
    check_increasing "$work/out"
    stamps_of "$work/out" > "$work/stamps"
    first=$(head -n 1 "$work/stamps")
    last=$(tail -n 1 "$work/stamps")
    # Pass k starts no earlier than its grid point T0 + k * 50 ms, and never skips one.
    grid=$(( (last - first) / 50000000 + 1 ))
    [ "$lines" -le $((grid + 1)) ] || fail "$lines lines for $grid grid points: a pass ran early"
    [ "$lines" -ge $((grid - 5)) ] || fail "$lines lines for $grid grid points: passes were skipped"
    back_to_back=$(awk 'NR > 1 && $1 - last < 25000000 { n++ } { last = $1 } END { print n + 0 }' "$work/stamps")
    [ "$back_to_back" -ge 10 ] || fail "only $back_to_back passes ran back to back after the stop"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    ;;
arguments_and_environment)
    # Arguments and environment change nothing: the program reads neither. A period or count
    # taken from them would put the lines closer together than the grid allows.
    env -i TERVOK_PERIOD=1 HOME=/nonexistent "${emulator[@]}" "$program" --help -v 10 \
        > "$work/out" 2> "$work/err" &
    pid=$!
    wait_for_lines "$work/out" 6
    kill "$pid"
    wait "$pid" 2> /dev/null
    [ $? -eq 143 ] || fail "ended before it was stopped"
    lines=$(check_progress_lines "$work/out") || exit 1
    stamps_of "$work/out" > "$work/stamps"
    span=$(( $(tail -n 1 "$work/stamps") - $(head -n 1 "$work/stamps") ))
    [ "$span" -ge $(( (lines - 2) * 50000000 )) ] || fail "$lines lines within $span ns"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    ;;
file_size_limit)
    # A write past RLIMIT_FSIZE fails with EFBIG once SIGXFSZ is ignored: reported, not killed.
    (ulimit -f 1 && exec timeout 20 "${emulator[@]}" "$program" > "$work/out" 2> "$work/err")
    expect_fatal_device_error $? "File too large"
    ;;
real_time_granted)
    # As root: SCHED_FIFO 40 and locked memory, then every capability given back.
    needs_root "to grant real-time scheduling and locked memory"
    has_capability 14 || skip "root here lacks CAP_IPC_LOCK, so no memory can be locked"
    run_and_read_grant "${emulator[@]}" "$program"
    expect_granted_and_given_back "as root"
    chrt -p $$ | grep -q SCHED_OTHER || fail "the policy leaked to the caller"
    ;;
file_capabilities)
    # A copy given the two file capabilities, run by nobody: granted, then given back.
    needs_root "to give a copy file capabilities and run it as nobody"
    command -v setcap > /dev/null || skip "setcap is not installed (apt-get install libcap2-bin)"
    [ -z "$emulator_name" ] || skip "file capabilities would have to be on the emulator ($emulator_name)"
    [ -z "${TERVOK_SANITIZED:-}" ] || skip "a sanitizer's shadow memory cannot be locked"
    mkdir -p "$work/bin" && cp "$program" "$work/bin/tervok" && chmod 755 "$work" "$work/bin" "$work/bin/tervok" \
        || fail "no copy of the program in $work/bin"
    setcap cap_sys_nice,cap_ipc_lock+ep "$work/bin/tervok" 2> /dev/null \
        || skip "this file system takes no file capabilities"
    run_and_read_grant setpriv --reuid=65534 --regid=65534 --clear-groups "$work/bin/tervok"
    expect_granted_and_given_back "with file capabilities"
    ;;
ambient_capabilities)
    # CAP_SYS_NICE and CAP_IPC_LOCK as ambient capabilities of an unprivileged user, as a
    # service manager grants them: granted, then given back.
    needs_root "to grant ambient capabilities to nobody"
    [ -z "$emulator_name" ] || skip "the capabilities would be the emulator's ($emulator_name)"
    has_capability 14 || skip "root here lacks CAP_IPC_LOCK to hand on"
    [ -z "${TERVOK_SANITIZED:-}" ] || skip "a sanitizer's shadow memory cannot be locked"
    as_nobody 0
    run_and_read_grant setpriv --reuid=65534 --regid=65534 --clear-groups \
        --inh-caps=+sys_nice,+ipc_lock --ambient-caps=+sys_nice,+ipc_lock \
        "$work/bin/tervok"
    expect_granted_and_given_back "with ambient capabilities"
    ;;
real_time_kept)
    # A real-time policy the caller chose is kept, now not inherited by children.
    needs_root "to start a process under SCHED_RR"
    run_and_read_grant chrt -r 10 "${emulator[@]}" "$program"
    read -r policy priority locked cap_eff cap_prm no_new_privs <<< "$granted"
    [ "$policy" = "SCHED_RR|SCHED_RESET_ON_FORK" ] && [ "$priority" = 10 ] \
        || fail "got $policy at $priority, not SCHED_RR|SCHED_RESET_ON_FORK at the 10 it was started with"
    expect_privileges_given_back
    ;;
caller_policy_kept)
    # A start that asks to yield to others stays off real time, though real time could be had.
    needs_root "to show that a policy is kept where real time could be had"
    for start in "nice -n 19:SCHED_OTHER" "chrt -b 0:SCHED_BATCH" "chrt -i 0:SCHED_IDLE"; do
        read -r -a command <<< "${start%%:*}"
        run_and_read_grant "${command[@]}" "${emulator[@]}" "$program"
        read -r policy priority locked cap_eff cap_prm no_new_privs <<< "$granted"
        [ "$policy" = "${start##*:}" ] || fail "started with ${start%%:*}, got $policy"
        expect_privileges_given_back
    done
    ;;
real_time_refused)
    needs_root "to drop to an unprivileged user"
    as_nobody 0
    run_and_read_grant "${nobody[@]}"
    read -r policy priority locked cap_eff cap_prm no_new_privs <<< "$granted"
    [ "$policy" = SCHED_OTHER ] || fail "got $policy unprivileged"
    [ "${locked:-0}" -eq 0 ] || fail "memory locked unprivileged"
    ;;
real_time_within_limit)
    needs_root "to drop to an unprivileged user"
    prlimit --rtprio=20 true 2> /dev/null || skip "RLIMIT_RTPRIO cannot be raised to 20 here (no CAP_SYS_RESOURCE)"
    as_nobody 20
    run_and_read_grant "${nobody[@]}"
    read -r policy priority locked cap_eff cap_prm no_new_privs <<< "$granted"
    [ "$policy" = "SCHED_FIFO|SCHED_RESET_ON_FORK" ] && [ "$priority" = 20 ] || fail "got $policy at $priority, not SCHED_FIFO at the limit 20"
    ;;
stack_limits)
    # Below what the loop needs the program reports it before its first line; with room it runs.
    # Each run has a fixed, empty environment, so that what the caller's environment takes of the
    # limit plays no part, and limits far from the edges measured with it: the loader cannot
    # start below about 12 KiB (the kernel places the stack up to 8 KiB below its top at random),
    # the program reports up to about 28 KiB and runs from about 32 KiB. A crash is told apart:
    # the loader's, if a plain program crashes there too, or the program's.
    [ -z "${TERVOK_SANITIZED:-}" ] || skip "a sanitizer's runtime needs far more stack than the program"
    [ -z "$emulator_name" ] || skip "under $emulator_name the stack limit would be the emulator's"
    for row in 20480:reports 40960:runs default:runs; do
        limit=${row%%:*}
        expected=${row#*:}
        : > "$work/out"
        if [ "$limit" = default ]; then limited=(); else limited=(prlimit --stack="$limit"); fi
        env -i "${limited[@]}" "$program" > "$work/out" 2> "$work/err" &
        pid=$!
        while kill -0 "$pid" 2> /dev/null && [ "$(lines_in "$work/out")" -lt 3 ]; do sleep 0.05; done
        kill "$pid" 2> /dev/null
        wait "$pid"
        status=$?
        case "$status" in
        143) outcome=runs ;;
        1) outcome=reports ;;
        *)
            if ! env -i "${limited[@]}" /bin/true; then
                fail "stack $limit: the loader cannot start a program at this limit (status $status)"
            fi
            fail "stack $limit: the program crashed (status $status): $(cat "$work/err")"
            ;;
        esac
        [ "$outcome" = "$expected" ] || fail "stack $limit: it $outcome, where it should have $expected: $(cat "$work/err")"
        if [ "$outcome" = runs ]; then
            check_progress_lines "$work/out" > /dev/null || exit 1
            [ ! -s "$work/err" ] || fail "stack $limit: wrote to standard error"
        else
            [ ! -s "$work/out" ] || fail "stack $limit: wrote to standard output before the report"
            grep -q "^tervok: fatal resource error: the stack limit (RLIMIT_STACK) leaves the loop less than it needs" "$work/err" \
                || fail "stack $limit: exit 1 without the report: $(cat "$work/err")"
        fi
        echo "stack $limit: $outcome"
    done
    ;;
capset_refused | capget_refused | no_new_privs_refused | bounding_set_kept)
    # Root's capabilities, with one call of the drop or of its check refused, as a filter or a
    # security module may refuse it, or the bounding set's drop answered as done and not done:
    # start-up ends before the first line, naming what was kept, the bounding set alone too.
    needs_root "to start the program with root's capabilities"
    [ -z "$emulator_name" ] || skip "the capabilities would be the emulator's ($emulator_name)"
    call=${case_name%_refused}
    case "$call" in
    capset) kept='permitted capabilities kept; effective capabilities kept; inheritable capabilities kept' ;;
    capget) kept='the capability sets cannot be read back' ;;
    no_new_privs) kept='no_new_privs not set' ;;
    bounding_set_kept) call=capbset_drop kept='bounding set kept' ;;
    esac
    # With inheritable capabilities too, as a service's grants may leave them. A program that
    # went on would run for ever: it is stopped well before the ceiling.
    timeout 30 setpriv --inh-caps=+sys_nice,+ipc_lock "$TERVOK_REFUSING" "$call" "$program" \
        > "$work/out" 2> "$work/err"
    status=$?
    [ "$status" -ne 77 ] || skip "this kernel refuses the launcher's filter: $(cat "$work/err")"
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1 (124: it went on with its privileges)"
    [ ! -s "$work/out" ] || fail "wrote to standard output before the report"
    [ "$(wc -l < "$work/err")" -eq 1 ] || fail "report is not one line"
    grep -q -E "^tervok: fatal privilege error: start-up could not give back every privilege: $kept \(at .*\)\$" "$work/err" \
        || fail "report does not name what was kept: $(cat "$work/err")"
    ;;
forbidden_call)
    # Three lines in, the program makes a call the loop never makes: it is refused and reported
    # with its number (getppid). So is a write to another descriptor than 1 or 2, with the
    # descriptor, a call of another ABI (i386's getpid through int 0x80 on x86-64, x32's
    # getppid), with the ABI and its number there, a call made by a program whose caller blocked
    # SIGSYS, and a call made by a thread that a preloaded library started before main.
    [ -z "$emulator_name" ] || skip "$emulator_name refuses the program's call filter (EINVAL): the program runs unconfined there"
    [ -z "${TERVOK_SANITIZED:-}" ] || skip "a sanitizer's runtime must be the first library loaded, before the preloaded one"
    command -v perl > /dev/null || skip "perl is not installed"
    case "$(uname -m)" in
    x86_64) getppid=110 ;;
    aarch64) getppid=173 ;;
    arm*) getppid=64 ;;
    *) skip "no call numbers known for $(uname -m)" ;;
    esac
    block_sigsys='use POSIX; sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGSYS)) or die; exec @ARGV'
    variants=(getppid write_to_5 sigsys_blocked thread)
    [ "$(uname -m)" != x86_64 ] || variants+=(i386_call x32_call)
    for variant in "${variants[@]}"; do
        launcher=(env)
        expected="system call $getppid is outside the calls the loop makes; it was refused"
        case "$variant" in
        write_to_5)
            launcher=(env TERVOK_FORBIDDEN_CALL_KIND=write_to_5)
            expected="a write to descriptor 5 is outside the calls the loop makes; it was refused"
            ;;
        i386_call)
            launcher=(env TERVOK_FORBIDDEN_CALL_KIND=i386_getpid)
            expected="system call 20 of the i386 ABI is outside the calls the loop makes; it was refused"
            ;;
        x32_call)
            launcher=(env TERVOK_FORBIDDEN_CALL_KIND=x32_getppid)
            expected="system call 110 of the x32 ABI is outside the calls the loop makes; it was refused"
            ;;
        thread) launcher=(env TERVOK_FORBIDDEN_CALL_KIND=thread) ;;
        sigsys_blocked) launcher=(perl -e "$block_sigsys") ;;
        esac
        LD_PRELOAD=$TERVOK_FORBIDDEN_CALL timeout "$ceiling" "${launcher[@]}" "$program" \
            > "$work/out" 2> "$work/err" 5> /dev/null
        status=$?
        [ "$status" -eq 1 ] || fail "$variant: exit status $status, expected 1 (124: the call was made, unreported)"
        [ "$(lines_in "$work/out")" -eq 3 ] || fail "$variant: $(lines_in "$work/out") lines before the report, not 3"
        [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$variant: report is not one line"
        grep -q -F "tervok: fatal system call error: $expected (at " "$work/err" \
            || fail "$variant: not the report expected ($expected): $(cat "$work/err")"
        echo "$variant: $(cat "$work/err")"
    done
    ;;
sigsys_from_outside)
    # SIGSYS sent by another process is no refused call: the report names the signal and its
    # sender, and the program ends with status 1.
    [ -z "${TERVOK_SANITIZED:-}" ] || skip "a build with sanitizers installs no filter and no handler"
    "${emulator[@]}" "$program" > "$work/out" 2> "$work/err" &
    pid=$!
    wait_for_lines "$work/out" 3
    kill -SYS "$pid"
    wait "$pid"
    expect_sigsys_sent_report $? "by process $$"
    ;;
sigsys_from_outside_namespace)
    # Run in a PID namespace of its own, the program sees a SIGSYS sent from outside it as sent
    # by process 0: the report says where it came from instead.
    [ -z "${TERVOK_SANITIZED:-}" ] || skip "a build with sanitizers installs no filter and no handler"
    [ "$(id -u)" -eq 0 ] || skip "needs root: a PID namespace of its own"
    command -v unshare > /dev/null || skip "unshare is not installed (apt-get install util-linux)"
    unshare --pid --fork true 2> /dev/null || skip "no PID namespace can be made here"
    unshare --pid --fork "${emulator[@]}" "$program" > "$work/out" 2> "$work/err" &
    pid=$!
    wait_for_lines "$work/out" 3
    inside=$(cat "/proc/$pid/task/$pid/children")
    [ -n "$inside" ] || fail "the program's process in its namespace was not found"
    kill -SYS $inside
    wait "$pid"
    expect_sigsys_sent_report $? "from outside the program's PID namespace"
    ;;
full_nonblocking_output | stopped_while_output_full)
    # A non-blocking standard output that fills up: the program waits for room (poll), which its
    # own call filter allows, and goes on when the reader reads again, losing nothing. Stopped
    # and continued while it waits, it goes on waiting: the kernel restarts that wait with
    # restart_syscall on x86-64, which the filter allows for it.
    command -v perl > /dev/null || skip "perl is not installed"
    [ -z "$emulator_name" ] || skip "the wait is the emulator's ($emulator_name)"
    # The pipe is held open here, and read only once the program waits for room.
    mkfifo "$work/pipe"
    exec 3<> "$work/pipe"
    # 1031 is F_SETPIPE_SZ: a pipe of one page fills after about a hundred lines.
    perl -e 'use Fcntl; fcntl(STDOUT, 1031, 4096); fcntl(STDOUT, F_SETFL, fcntl(STDOUT, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV' \
        "$program" > "$work/pipe" 2> "$work/err" 3>&- &
    pid=$!
    waited=0
    until grep -q -E '^(7|271) ' "/proc/$pid/syscall" 2> /dev/null; do # poll, ppoll
        kill -0 "$pid" 2> /dev/null || fail "ended before its output was full: $(cat "$work/err")"
        [ "$waited" -lt $((ceiling * 20)) ] || fail "not waiting in poll after $ceiling s"
        sleep 0.05
        waited=$((waited + 1))
    done
    if [ "$case_name" = stopped_while_output_full ]; then
        kill -STOP "$pid"
        until grep -q '^State:.*stopped' "/proc/$pid/status"; do sleep 0.05; done
        kill -CONT "$pid"
        # Back in its wait, or in the restart of it; a refused restart would have ended it.
        until grep -q -E '^(7|271|219) ' "/proc/$pid/syscall" 2> /dev/null && ! grep -q '^State:.*stopped' "/proc/$pid/status"; do
            kill -0 "$pid" 2> /dev/null || fail "ended after the continue: $(cat "$work/err")"
            sleep 0.05
        done
    fi
    cat < "$work/pipe" > "$work/out" 3>&- &
    reader=$!
    exec 3>&-
    full=$(lines_in "$work/out")
    wait_for_lines "$work/out" $((full + 5))
    kill "$pid"
    wait "$pid" 2> /dev/null
    status=$?
    wait "$reader"
    [ "$status" -eq 143 ] || fail "ended with status $status before it was stopped"
    check_progress_lines "$work/out" > /dev/null || exit 1
    check_increasing "$work/out"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "ok ($case_name)"
