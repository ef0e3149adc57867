#!/usr/bin/env bash
# The service unit as systemd reads it: service_unit.sh UNIT
# systemd-analyze verify finds nothing wrong with it (but that the program is not installed
# here); it grants no capability, lets systemd grant real time and the memory lock, and kills
# on a refused call; every line of it is one the table below names with what it promises, in its
# section, and every line the table names is there; and its exposure, scored offline, is at most
# 0.2 on systemd's scale of 10.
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

# Every setting, in its section, with what it promises: a line changed, added or left out fails,
# whether or not the exposure score counts it.
awk '/^\[.*\]$/ { section = $0; next } /^[A-Za-z]+=/ { print section " " $0 }' "$unit" | sort > "$work/lines"
cat > "$work/table" <<'TABLE'
[Unit] Description=Steering demonstrator on a minimal component platform|what systemctl status shows
[Unit] Documentation=man:tervok(1)|the manual page
[Unit] StartLimitIntervalSec=60s|five failures within a minute leave it failed
[Unit] StartLimitBurst=5|five failures within a minute leave it failed, not restarted for ever
[Service] ExecStart=/usr/bin/tervok|the installed program
[Service] DynamicUser=yes|a user made for it, not root
[Service] CPUSchedulingPolicy=fifo|SCHED_FIFO from systemd, with no capability in the program
[Service] CPUSchedulingPriority=40|at priority 40
[Service] CPUSchedulingResetOnFork=yes|not inherited by children
[Service] LimitMEMLOCK=16M|room to lock every page it maps (about 2.3 MB), or it runs unlocked and says nothing
[Service] MemoryMax=64M|about 1.2 MB resident: a leak ends it long before the machine suffers
[Service] LimitNOFILE=16|three descriptors used
[Service] LimitNPROC=1|no other process
[Service] LimitCORE=0|no core to dump
[Service] CapabilityBoundingSet=|no capability at all
[Service] PrivateUsers=yes|no capability over the host's users
[Service] StandardOutput=null|the progress line, one record of tens of kilobytes, kept out of the journal
[Service] StandardError=journal|the fatal report kept
[Service] Restart=on-failure|restarted after a failure, not after a clean stop
[Service] RestartSec=1s|a second between restarts
[Service] NoNewPrivileges=yes|no privilege gained by exec
[Service] ProtectSystem=strict|reads no file, writes none
[Service] ProtectHome=yes|no home folder
[Service] PrivateTmp=yes|no shared temporary folder
[Service] PrivateDevices=yes|no device
[Service] PrivateNetwork=yes|no network
[Service] PrivateMounts=yes|no mount seen or made
[Service] PrivateIPC=yes|no shared IPC
[Service] ProtectHostname=yes|the host name kept
[Service] ProtectClock=yes|the clock kept
[Service] ProtectKernelTunables=yes|the kernel's settings kept
[Service] ProtectKernelModules=yes|no module loaded
[Service] ProtectKernelLogs=yes|the kernel's log closed
[Service] ProtectControlGroups=yes|the control groups kept
[Service] ProtectProc=invisible|no other process seen
[Service] ProcSubset=pid|only the processes of /proc
[Service] RestrictAddressFamilies=none|no socket
[Service] RestrictNamespaces=yes|no namespace made
[Service] LockPersonality=yes|the personality kept
[Service] MemoryDenyWriteExecute=yes|no memory both written and run
[Service] RestrictRealtime=yes|no other real-time policy taken by the program
[Service] RestrictSUIDSGID=yes|no set-user-ID file made
[Service] RemoveIPC=yes|nothing left behind by the dynamic user
[Service] IPAddressDeny=any|no address reached
[Service] DevicePolicy=closed|no device opened
[Service] UMask=0077|nothing it could make readable by others
[Service] SystemCallArchitectures=native|calls of the native ABI alone
[Service] SystemCallFilter=@system-service|the calls of a system service
[Service] SystemCallFilter=seccomp|the program's own filter, installed on every thread
[Service] SystemCallFilter=~@privileged @resources|none privileged, none over resources; a refused call kills
[Install] WantedBy=multi-user.target|started at boot once enabled
TABLE
cut -d'|' -f1 "$work/table" | sort > "$work/promised"
comm -23 "$work/lines" "$work/promised" > "$work/unpromised"
comm -13 "$work/lines" "$work/promised" > "$work/missing"
if [ -s "$work/unpromised" ] || [ -s "$work/missing" ]; then
    failed=1
    sed 's/^/FAIL: a line the table does not name: /' "$work/unpromised"
    while read -r line; do
        echo "FAIL: missing from the unit: $line, which promises $(grep -F -m1 "$line|" "$work/table" | cut -d'|' -f2)"
    done < "$work/missing"
else
    echo "ok: every line is one the table names with what it promises, and every one it names is there ($(wc -l < "$work/lines") lines)"
fi

systemd-analyze security --offline=yes --threshold=2 "$work/tervok.service" > "$work/security" 2>&1
status=$?
tail -n 1 "$work/security"
grep '✗' "$work/security"
[ "$status" -eq 0 ] || { echo "FAIL: exposure above 0.2"; exit 1; }
echo "ok: exposure at most 0.2"
exit "$failed"
