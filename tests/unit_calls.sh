#!/usr/bin/env bash
# The service unit's own system-call filter allows every call the program makes, started as the
# unit starts it: unit_calls.sh PROGRAM UNIT. The program runs, traced, at the unit's policy
# (SCHED_FIFO 40, reset on fork), within its memory-lock limit and as an unprivileged user with
# no capability, to its third line; every call it made after its exec must be in the unit's
# allowed groups and names (SystemCallFilter=, expanded by systemd-analyze) and in none of the
# refused ones (SystemCallFilter=~). A call the unit refuses would kill the service at start-up,
# where only a booted guest would otherwise see it.
#   unit_calls.sh --allowed UNIT    prints the calls the unit allows and does not refuse
set -u
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
command -v systemd-analyze > /dev/null || skip "systemd-analyze is not installed (apt-get install systemd)"
only_allowed=0
if [ "$1" = --allowed ]; then
    only_allowed=1
    shift
    set -- "" "$1"
fi
program=$1
unit=$2
[ -z "${TERVOK_EMULATOR:-}" ] || skip "the calls would be the emulator's ($TERVOK_EMULATOR)"
[ -z "${TERVOK_SANITIZED:-}" ] || skip "a sanitizer's runtime makes calls of its own"
chrt -f 40 true 2> /dev/null || skip "real-time scheduling is withheld here, even from root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A group's calls, its nested groups' included.
expand() {
    local name
    for name in $(systemd-analyze syscall-filter "$1" | grep -v -E '^(@[a-z-]+$|\s*#)' | awk 'NR > 0 { print $1 }'); do
        case "$name" in
        @*) expand "$name" ;;
        *) echo "$name" ;;
        esac
    done
}
allowed=$work/allowed
refused=$work/refused
: > "$allowed"
: > "$refused"
while IFS= read -r line; do
    list=${line#SystemCallFilter=}
    target=$allowed
    if [ "${list#\~}" != "$list" ]; then
        list=${list#\~}
        target=$refused
    fi
    for item in $list; do
        case "$item" in
        @*) expand "$item" >> "$target" ;;
        *) echo "$item" >> "$target" ;;
        esac
    done
done < <(grep '^SystemCallFilter=' "$unit")
[ -s "$allowed" ] || fail "no call allowed by the unit's filter: $unit"
if [ "$only_allowed" -eq 1 ]; then
    sort -u "$allowed" | grep -v -x -F -f "$refused"
    exit 0
fi
[ "$(id -u)" -eq 0 ] || skip "needs root: to start the program as the unit does"
command -v strace > /dev/null || skip "strace is not installed (apt-get install strace)"

# Started as the unit starts it, traced from the exec of the program on.
cp "$program" "$work/tervok"
chmod 755 "$work" "$work/tervok"
strace -f -qq -o "$work/trace" chrt -f -R 40 \
    setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all \
    "$work/tervok" > "$work/out" 2> "$work/err" &
pid=$!
for _ in $(seq 600); do
    [ "$(tr -d -c '\r' < "$work/out" | wc -c)" -ge 3 ] && break
    kill -0 "$pid" 2> /dev/null || fail "the program ended early: $(cat "$work/err")"
    sleep 0.05
done
kill "$pid" 2> /dev/null
pkill -f "$work/tervok" 2> /dev/null
wait "$pid" 2> /dev/null
[ "$(tr -d -c '\r' < "$work/out" | wc -c)" -ge 3 ] || fail "no three lines from the program: $(cat "$work/err")"
calls=$(awk -v exe="$work/tervok" 'index($0, "execve(\"" exe "\"") { on = 1; next } on' "$work/trace" \
    | sed -n -E 's/^[0-9]+ +([a-z_0-9]+)\(.*/\1/p' | sort -u)
[ -n "$calls" ] || fail "no call of the program was traced"
failed=0
for call in $calls; do
    if ! grep -q -x "$call" "$allowed"; then
        echo "FAIL: $call is not in the unit's allowed calls"
        failed=1
    elif grep -q -x "$call" "$refused"; then
        echo "FAIL: $call is among the unit's refused calls"
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "ok: the unit's filter allows the program's $(echo "$calls" | wc -l) calls: $(echo $calls)"
