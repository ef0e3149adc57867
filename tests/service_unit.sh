#!/usr/bin/env bash
# The service unit as systemd reads it: service_unit.sh UNIT
# systemd-analyze verify finds nothing wrong with it (but that the program is not installed
# here), and its exposure, scored offline, is at most 1.0 on systemd's scale of 10.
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
systemd-analyze security --offline=yes --threshold=10 "$work/tervok.service" > "$work/security" 2>&1
status=$?
tail -n 1 "$work/security"
[ "$status" -eq 0 ] || { grep '✗' "$work/security"; echo "FAIL: exposure above 1.0"; exit 1; }
echo "ok: exposure at most 1.0"
