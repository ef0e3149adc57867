#!/usr/bin/env bash
# The probe of unit_calls.sh: the unit without its seccomp line must be refused for that call:
#   unit_calls_probe.sh PROGRAM UNIT PLANTED_UNIT
# Where this systemd's own groups hold seccomp (systemd 257's do), the line is not needed and
# there is nothing to refuse: the probe says so and skips.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$1
unit=$2
planted=$3
sed '/^SystemCallFilter=seccomp$/d' "$unit" > "$planted" || exit 1
! grep -q -x 'SystemCallFilter=seccomp' "$planted" || { echo "FAIL: the seccomp line is still there"; exit 1; }
allowed=$(bash "$here/unit_calls.sh" --allowed "$planted")
status=$?
[ "$status" -ne 77 ] || { echo "$allowed"; exit 77; }
[ "$status" -eq 0 ] || { echo "FAIL: the planted unit's calls could not be read: $allowed"; exit 1; }
if echo "$allowed" | grep -q -x seccomp; then
    echo "skipped: this systemd's groups allow seccomp without the unit's line: nothing to refuse"
    exit 77
fi
exec bash "$here/refused.sh" "seccomp is not in the unit's allowed calls" \
    bash "$here/unit_calls.sh" "$program" "$planted"
