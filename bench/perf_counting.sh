# Sourced by the benchmarks that count instructions with perf. perf_counting EVENT [LAUNCHER...]
# succeeds where perf counts EVENT for a process started through LAUNCHER, and otherwise prints
# why not: perf missing, no hardware counters (a virtual machine often has none: perf then
# prints "<not supported>" and still exits 0), or the kernel's perf_event_paranoid refusing it
# to the launched user.
perf_counting() {
    local event=$1 answer
    shift
    if ! command -v perf > /dev/null; then
        echo "perf is not installed (apt-get install linux-perf)"
        return 1
    fi
    # Counted for whoever runs this first, so that a machine without counters is named as such.
    answer=$(perf stat -x , -e "$event" true 2>&1 > /dev/null) || true
    if awk -F, -v event="$event" '$3 == event && $1 == "<not supported>" { found = 1 } END { exit !found }' <<< "$answer"; then
        echo "this machine has no hardware counter for $event (perf: <not supported>)"
        return 1
    fi
    if ! answer=$("$@" perf stat -x , -e "$event" true 2>&1 > /dev/null) \
        || ! awk -F, -v event="$event" '$3 == event && $1 ~ /^[0-9]+$/ { found = 1 } END { exit !found }' <<< "$answer"; then
        echo "perf may not count $event for the user that starts the program here (kernel.perf_event_paranoid is $(cat /proc/sys/kernel/perf_event_paranoid 2> /dev/null || echo unknown))"
        return 1
    fi
}
