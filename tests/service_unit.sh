#!/usr/bin/env bash
# The service unit as systemd reads it: service_unit.sh UNIT
# systemd-analyze verify finds nothing wrong with it (but that the program is not installed
# here); it grants no capability, lets systemd grant real time and the memory lock, and kills
# on a refused call; and its exposure, scored offline, is at most 0.2 on systemd's scale of 10.
set -u
unit=$1
command -v systemd-analyze > /dev/null || { echo "systemd-analyze is not installed (apt-get install systemd): skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$unit" "$work/tervok.service"
systemd-analyze verify --man=no "$work/tervok.service" > "$work/verify" 2>&1
if grep -v -E '^tervok\.service: Command /usr/bin/tervok is not executable' "$work/verify" | grep -q .; then
    cat "$work/verify"; echo "FAIL: systemd-analyze verify objects"; exit 1
fi
echo "ok: systemd-analyze verify"
failed=0
expect() { # DESCRIPTION COMMAND...
    if "${@:2}"; then echo "ok: $1"; else echo "FAIL: $1"; failed=1; fi
}
expect "an empty bounding set" grep -q -x 'CapabilityBoundingSet=' "$unit"
expect "no ambient capability" bash -c "! grep -q '^AmbientCapabilities=' '$unit'"
expect "real time and the memory lock from systemd" bash -c "grep -q -x 'CPUSchedulingPolicy=fifo' '$unit' && grep -q -x 'CPUSchedulingPriority=40' '$unit' && grep -q -x 'CPUSchedulingResetOnFork=yes' '$unit' && grep -q '^LimitMEMLOCK=' '$unit'"
expect "nothing privileged in the filter, and a refused call kills" \
    bash -c "grep -q -x 'SystemCallFilter=~@privileged @resources' '$unit' && ! grep -q -E '^SystemCallFilter=[^~].*(capset|@privileged)|^SystemCallErrorNumber=' '$unit'"
systemd-analyze security --offline=yes --threshold=2 "$work/tervok.service" > "$work/security" 2>&1
status=$?
tail -n 1 "$work/security"
grep '✗' "$work/security"
[ "$status" -eq 0 ] || { echo "FAIL: exposure above 0.2"; exit 1; }
echo "ok: exposure at most 0.2"
exit "$failed"
