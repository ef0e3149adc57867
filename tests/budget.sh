#!/usr/bin/env bash
# Budgets of the real program, counted by a tool, never timed: budget.sh PROGRAM CASE
#
# Each run lasts until the program has written the lines it needs, however slow the machine,
# with a ceiling only to end a hung run.
#
#   syscalls  under strace: in steady state (after the first sleep) a tick may make only the
#             write of its line and the absolute sleep; clock reads go through the vDSO.
#   valgrind  under memcheck for 2 lines and for 10, and to a full device until its fatal
#             report: no memory error and no heap allocation at all, before main included.
#   instructions  under callgrind for 5 lines and for 25: the instructions per tick (the
#             difference of the two counts over the difference of their ticks) and the
#             instructions before the first tick stay within their budgets, far above today's
#             counts (about 370 and 140 000), so only a gross change fails: a C++ runtime library
#             loaded again costs 1.6 million at start-up.
#   runtime   the program's ELF needs no C++ runtime library (libstdc++, libgcc_s): only the
#             C library.
#   hardening the program's ELF is hardened as a distribution builds it: a position-independent
#             executable, relocations bound at start and read-only after (BIND_NOW, GNU_RELRO),
#             a stack that is not executable, the stack protector (and fortified calls, where a
#             call of the program has a fortified form: today none does), and in
#             its code (disassembled with OBJDUMP, the third argument) the stack clash probes
#             and the branch landing pads where the target has them: endbr64 on x86-64, signed
#             return addresses (paciasp, itself a landing pad) on arm64. It reports whether the processor is
#             told to enforce the landing pads (the IBT or BTI property), which it is not where
#             the C start files lack the property.
#
# A case whose tool is not installed is skipped (exit status 77), and so are the cases that
# cannot run under an emulator (TERVOK_EMULATOR set: the tool would trace the emulator).
set -u
program=$1
case_name=$2
objdump=${3:-objdump}
case "$case_name" in
syscalls) tool=strace ;;
valgrind | instructions) tool=valgrind ;;
runtime) tool=readelf ;;
hardening) tool=$objdump ;;
*) echo "unknown case $case_name"; exit 2 ;;
esac
if [ -n "${TERVOK_EMULATOR:-}" ] && [ "$case_name" != runtime ] && [ "$case_name" != hardening ]; then
    echo "$tool would measure the emulator ($TERVOK_EMULATOR), not the program: skipped"
    exit 77
fi
if ! command -v "$tool" > /dev/null; then
    echo "$tool is not installed (apt-get install $tool): skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Valgrind's tools run inside the process they measure: once the program has locked its future
# pages and given back CAP_IPC_LOCK, every mapping the tool makes counts against RLIMIT_MEMLOCK
# and soon fails. Under them the program runs unlocked, as an ordinary user's would: no lockable
# memory and, for root, no CAP_IPC_LOCK to lock past that.
unlocked=(prlimit --memlock=0)
if [ "$(id -u)" -eq 0 ]; then
    unlocked=(setpriv --bounding-set=-ipc_lock --inh-caps=-ipc_lock "${unlocked[@]}")
fi

# run_until LINES OUT COMMAND...: runs COMMAND with its standard output in OUT until OUT holds
# LINES progress lines, then stops it with SIGTERM and waits for it. COMMAND runs under timeout,
# which passes the signal to its whole process group, so a traced program stops with its tracer
# (and valgrind's tools write their counts on SIGTERM).
run_until() {
    local lines=$1 out=$2 waited=0
    shift 2
    : > "$out"
    timeout 600 "$@" > "$out" &
    local pid=$!
    while [ "$(tr -d -c '\r' < "$out" | wc -c)" -lt "$lines" ] && kill -0 "$pid" 2> /dev/null; do
        [ "$waited" -lt 2400 ] || { echo "FAIL: no $lines lines after 120 s"; kill "$pid"; exit 1; }
        sleep 0.05
        waited=$((waited + 1))
    done
    kill "$pid" 2> /dev/null
    wait "$pid"
}

syscalls() {
    run_until 8 "$work/out" strace -f -qq -o "$work/trace" "$program" 2> "$work/err"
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

expect_no_error_no_allocation() {
    local log=$1 run=$2
    grep -q 'ERROR SUMMARY: 0 errors' "$log" \
        || { echo "FAIL: memory errors in the $run:"; cat "$log"; exit 1; }
    local allocations
    allocations=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$log")
    echo "$run: ${allocations:-?} heap allocations"
    [ "$allocations" = 0 ] || { echo "FAIL: the $run allocated"; cat "$log"; exit 1; }
}

valgrind_run() {
    for lines in 2 10; do
        run_until "$lines" "$work/out.$lines" "${unlocked[@]}" valgrind --tool=memcheck \
            --error-exitcode=1 --log-file="$work/valgrind.$lines" "$program"
        expect_no_error_no_allocation "$work/valgrind.$lines" "run of $lines lines"
    done
    timeout 20 "${unlocked[@]}" valgrind --tool=memcheck --log-file="$work/valgrind.full" "$program" \
        > /dev/full 2> "$work/err.full"
    grep -q 'fatal device error' "$work/err.full" || { echo "FAIL: no fatal report"; exit 1; }
    expect_no_error_no_allocation "$work/valgrind.full" "run ended by a fatal error"
    echo "ok: no memory error and no allocation in the whole life of the process"
}

instructions() {
    local lines ticks total
    for lines in 5 25; do
        run_until "$lines" "$work/out.$lines" "${unlocked[@]}" valgrind --tool=callgrind \
            --callgrind-out-file="$work/callgrind.$lines" "$program" 2> "$work/valgrind.$lines"
        ticks[lines]=$(tr -d -c '\r' < "$work/out.$lines" | wc -c)
        total[lines]=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.$lines")
        [ -n "${total[lines]}" ] || { echo "FAIL: no count from callgrind"; cat "$work/valgrind.$lines"; exit 1; }
    done
    [ $((ticks[25] - ticks[5])) -ge 10 ] || { echo "FAIL: too few ticks under callgrind"; exit 1; }
    local per_tick=$(( (total[25] - total[5]) / (ticks[25] - ticks[5]) ))
    local start_up=$(( total[5] - ticks[5] * per_tick ))
    echo "instructions per tick: $per_tick (budget 1000); before the first tick: $start_up (budget 400000)"
    [ "$per_tick" -le 1000 ] || { echo "FAIL: a tick costs $per_tick instructions"; exit 1; }
    [ "$start_up" -le 400000 ] || { echo "FAIL: start-up costs $start_up instructions"; exit 1; }
    echo "ok: within the instruction budgets"
}

runtime() {
    readelf -d "$program" > "$work/dynamic" || { echo "FAIL: not an ELF file"; exit 1; }
    sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$work/dynamic" > "$work/needed"
    echo "needed: $(tr '\n' ' ' < "$work/needed")"
    if grep -E -q '^(libstdc\+\+|libgcc_s|libc\+\+|libm)\.' "$work/needed"; then
        echo "FAIL: the program needs a library beyond the C library"; exit 1
    fi
    grep -q '^libc\.so' "$work/needed" || { echo "FAIL: no C library among the needed"; exit 1; }
    echo "ok: only the C library"
}

hardening() {
    readelf -h -d -l -n -W --dyn-syms "$program" > "$work/elf" || { echo "FAIL: not an ELF file"; exit 1; }
    "$objdump" -d --no-show-raw-insn "$program" > "$work/code" || { echo "FAIL: $objdump cannot read it"; exit 1; }
    local failed=0 machine
    machine=$(sed -n 's/^ *Machine: *//p' "$work/elf")
    check() { if grep -E -q "$3" "$work/$2"; then echo "ok:   $1"; else echo "FAIL: $1"; failed=1; fi; }
    # Probes go only into frames of a page or more: without such a frame there is none to find.
    # $1 matches a probe, $2 captures a frame's size in base $4 (16 by default), $3 matches a
    # frame of 4 KiB steps (arm64's "lsl #12").
    check_probes() {
        local largest base=${4:-16}
        largest=$(sed -n -E "s/.*$2.*/\1/p" "$work/code" | while read -r size; do echo $(( ${base}#$size )); done | sort -n | tail -1)
        if grep -E -q "$1" "$work/code"; then
            echo "ok:   stack clash probes"
        elif [ "${largest:-0}" -lt 4096 ] && ! grep -E -q "$3" "$work/code"; then
            echo "ok:   stack clash protection: no frame reaches a page (the largest takes ${largest:-0} bytes), so none needs a probe"
        else
            echo "FAIL: a frame of ${largest:-0} bytes or more and no stack clash probe"; failed=1
        fi
    }
    check "position-independent executable" elf 'Type: +DYN|FLAGS_1.*PIE'
    check "relocations bound at start (BIND_NOW)" elf '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW'
    check "read-only relocations (GNU_RELRO)" elf '^ +GNU_RELRO '
    check "a stack that is not executable" elf '^ +GNU_STACK .* RW  '
    check "the stack protector" elf '__stack_chk_fail'
    if grep -E -q '__[a-z_]+_chk@' "$work/elf"; then echo "ok:   fortified C library calls"; else
        echo "info: built with _FORTIFY_SOURCE=2, but no call of the program has a fortified form"; fi
    case "$machine" in
    *X86-64*)
        # A page at a time, each touched (orq by GCC, xorq by Clang; GNU's and LLVM's objdump).
        check_probes 'x?orq[[:space:]]+\$0(x0)?,[[:space:]]*(0x[0-9a-f]+)?\(%rsp\)' \
            'sub[[:space:]]+\$0x([0-9a-f]+),%rsp' 'no such frame'
        check "indirect-branch landing pads (endbr64)" code 'endbr64'
        if grep -q 'IBT' "$work/elf"; then echo "info: the IBT property is set"; else
            echo "info: no IBT property: the C start files lack it, so it is not enforced"; fi
        ;;
    *AArch64*)
        check_probes 'str[[:space:]]+xzr, \[sp' 'sub[[:space:]]+sp, sp, #0x([0-9a-f]+)$' \
            'sub[[:space:]]+sp, sp, #0x[0-9a-f]+, lsl #12'
        # paciasp is itself a landing pad, so a function that signs its return needs no bti.
        check "indirect-branch landing pads (bti or paciasp)" code 'bti|paciasp'
        check "signed return addresses (paciasp)" code 'paciasp'
        if grep -q 'BTI' "$work/elf"; then echo "info: the BTI property is set"; else
            echo "info: no BTI property: the C start files lack it, so it is not enforced"; fi
        ;;
    ARM)
        # GCC's 32-bit probes are plain stores, like any other: only the frames can be checked.
        check_probes 'no probe is told apart here' 'sub[.w]*[[:space:]]+sp, [sp, ]*#([0-9]+)' \
            'no such frame' 10
        echo "info: $machine has no branch protection to check"
        ;;
    *)
        echo "info: $machine has no branch protection to check"
        ;;
    esac
    [ "$failed" -eq 0 ] || exit 1
}

case "$case_name" in
syscalls) syscalls ;;
valgrind) valgrind_run ;;
instructions) instructions ;;
runtime) runtime ;;
hardening) hardening ;;
esac
