#!/bin/bash
# Runs inside the guest at boot, as the unit tervok-check.service, and takes the package through
# its life: installs the earlier build the host put in /root/old, enables and starts it, checks
# what the service got, upgrades it to the build under test in /root/new1 while it runs and to a
# newer build in /root/new2 while it is stopped, runs the program by hand as root, removes and
# purges it, checking what is left at each step. Every finding goes to the serial console as a line
# "CHECK ok|FAIL|info ..."; the last line is "CHECK done". Then the guest powers off.
exec > "/dev/$(sed 's/.* //' /sys/class/tty/console/active)" 2>&1
say() { echo "CHECK $*"; }
check() { if eval "$2"; then say "ok $1"; else say "FAIL $1"; fi; }
# Runs a command, and checks its own exit status, showing its output when it fails.
check_status() {
    local what=$1
    shift
    if "$@" > /tmp/step.log 2>&1; then say "ok $what"; else say "FAIL $what (status $?)"; cat /tmp/step.log; fi
}
field() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }
# Waits for the service's main process to have given back its privileges and confined itself.
wait_for_service() {
    local previous=${1:-0}
    for _ in $(seq 300); do
        pid=$(systemctl show -p MainPID --value tervok)
        if [ "${pid:-0}" -gt 0 ] && [ "$pid" != "$previous" ] && [ "$(field "$pid" Seccomp 2> /dev/null)" = 2 ] \
            && [ "$(field "$pid" NoNewPrivs 2> /dev/null)" = 1 ]; then
            sleep 0.5 # a few ticks
            return 0
        fi
        ! systemctl is-failed -q tervok || return 1
        sleep 0.2
    done
    return 1
}
no_capability() { # PID: every capability set empty
    local set
    for set in CapInh CapPrm CapEff CapBnd CapAmb; do
        [ "$(field "$1" "$set")" = 0000000000000000 ] || { echo "$set $(field "$1" "$set")"; return 1; }
    done
}

old=$(ls /root/old/*.deb)
new=$(ls /root/new1/*.deb)
newer=$(ls /root/new2/*.deb)
arch=$(dpkg --print-architecture)
say "info $arch, kernel $(uname -r), $(systemctl --version | head -1)"

# Install: known to systemd, neither enabled nor started.
check_status "dpkg -i $(basename "$old")" dpkg -i "$old"
check "the unit is installed, not enabled" '[ "$(systemctl is-enabled tervok 2>&1)" = disabled ]'
check "the unit is not started" '! systemctl is-active -q tervok'
check_status "systemctl enable --now tervok" systemctl enable --now tervok
check "started, privileges given back, confined" wait_for_service

# What the service holds: real time and locked memory from the unit, no capability at all.
say "info $(chrt -p "$pid" | tr '\n' ' ')"
check "SCHED_FIFO at 40, not inherited" 'chrt -p "$pid" | grep -q "policy: SCHED_FIFO|SCHED_RESET_ON_FORK" && chrt -p "$pid" | grep -q "priority: 40"'
locked=$(field "$pid" VmLck)
check "memory locked ($locked kB)" '[ "${locked:-0}" -gt 0 ]'
check "every capability set empty, the bounding set included" 'no_capability "$pid"'
check "no new privileges" '[ "$(field "$pid" NoNewPrivs)" = 1 ]'
filters=$(field "$pid" Seccomp_filters)
check "under the unit's filters and its own ($filters filters)" '[ "$(field "$pid" Seccomp)" = 2 ] && [ "${filters:-0}" -ge 2 ]'
check "runs as a dynamic user" '[ "$(stat -c %u "/proc/$pid")" -ne 0 ]'
check "still running" 'systemctl is-active -q tervok'

# Upgrade: the running service goes on under a new process, on the new program.
before=$pid
check_status "dpkg -i $(basename "$new") (an upgrade)" dpkg -i "$new"
check "an upgrade, not a downgrade, from $(dpkg-deb -f "$old" Version)" '! grep -i downgrad /tmp/step.log'
check "restarted under a new process" 'wait_for_service "$before"'
check "the new process runs the installed program" '[ "$(readlink "/proc/$pid/exe")" = /usr/bin/tervok ]'
check "dpkg -l shows the new version" '[ "$(dpkg-query -W -f "\${Version}" tervok)" = "$(dpkg-deb -f "$new" Version)" ]'
check "still running after the upgrade" 'systemctl is-active -q tervok'
# An upgrade leaves a stopped service stopped.
systemctl stop tervok
check_status "dpkg -i $(basename "$newer") (an upgrade of a stopped service)" dpkg -i "$newer"
check "an upgrade, not a downgrade, to $(dpkg-deb -f "$newer" Version)" '! grep -i downgrad /tmp/step.log'
check "a stopped service stays stopped" '! systemctl is-active -q tervok'
check_status "systemctl start tervok" systemctl start tervok
check "started again" wait_for_service
journalctl -u tervok -p warning -o cat --no-pager > /tmp/journal.txt
check "no warning or error in the journal" '[ ! -s /tmp/journal.txt ] || { cat /tmp/journal.txt; false; }'

# A crash restarts the service; crash after crash within a minute leaves it failed once it has
# been started more than five times in that minute (StartLimitBurst=5).
before=$pid
systemctl kill --signal=SIGSEGV tervok
check "a crash restarts the service" 'wait_for_service "$before"'
systemctl reset-failed tervok
systemctl restart tervok
wait_for_service "$pid"
crashes=0
while [ "$crashes" -lt 8 ] && ! systemctl is-failed -q tervok; do
    before=$pid
    systemctl kill --signal=SIGSEGV tervok
    crashes=$((crashes + 1))
    wait_for_service "$before" || true
done
say "info failed after $crashes crashes"
check "crashes within a minute leave it failed, at the start limit" 'systemctl is-failed -q tervok && [ "$crashes" -ge 5 ] && [ "$crashes" -le 6 ] && journalctl -u tervok -o cat --no-pager | grep -q "Start request repeated too quickly"'
systemctl reset-failed tervok
check_status "systemctl start tervok (after the limit)" systemctl start tervok
check "started again after the limit" wait_for_service

# By hand as root: the program gives back root's capabilities and confines itself.
/usr/bin/tervok > /dev/null 2> /tmp/by_hand.err &
by_hand=$!
for _ in $(seq 100); do [ "$(field "$by_hand" Seccomp 2> /dev/null)" = 2 ] && break; sleep 0.1; done
sleep 0.3
check "by hand as root: SCHED_FIFO at 40" 'chrt -p "$by_hand" | grep -q "priority: 40"'
check "by hand as root: every capability set empty" 'no_capability "$by_hand"'
check "by hand as root: no new privileges" '[ "$(field "$by_hand" NoNewPrivs)" = 1 ]'
check "by hand as root: under its own filter alone" '[ "$(field "$by_hand" Seccomp)" = 2 ] && [ "$(field "$by_hand" Seccomp_filters)" = 1 ]'
kill "$by_hand"
wait "$by_hand" 2> /dev/null
if [ -f /root/forbidden_call.so ]; then
    LD_PRELOAD=/root/forbidden_call.so timeout 60 /usr/bin/tervok > /tmp/forbidden.out 2> /tmp/forbidden.err
    status=$?
    say "info $(cat /tmp/forbidden.err)"
    case "$arch" in amd64) getppid=110 ;; arm64) getppid=173 ;; *) getppid=64 ;; esac
    check "a forbidden call is refused and reported by its number ($getppid), status 1" '[ "$status" -eq 1 ] && grep -q "^tervok: fatal system call error: system call $getppid is outside the calls the loop makes" /tmp/forbidden.err'
fi

# Remove: the service stops. Installed again, the enablement its owner made is kept, and in
# effect: it runs. Removed again, then purged: nothing of it is left, and nothing dangles.
check_status "dpkg -r tervok" dpkg -r tervok
check "stopped by the removal" '! systemctl is-active -q tervok && ! pgrep -x tervok'
check_status "dpkg -i $(basename "$newer") (installed again)" dpkg -i "$newer"
check "installed again: still enabled" '[ "$(systemctl is-enabled tervok 2>&1)" = enabled ]'
check "installed again: running" wait_for_service
check_status "dpkg -r tervok (again)" dpkg -r tervok
check "stopped by the removal again" '! systemctl is-active -q tervok && ! pgrep -x tervok'
check_status "dpkg --purge tervok" dpkg --purge tervok
systemctl daemon-reload
left=$(ls -d /usr/bin/tervok /usr/share/doc/tervok /usr/share/man/man1/tervok.1.gz \
           /lib/systemd/system/tervok.service /usr/lib/systemd/system/tervok.service \
           /etc/systemd/system/multi-user.target.wants/tervok.service \
           /var/lib/systemd/deb-systemd-helper-enabled/tervok.service.dsh-also \
           /var/lib/systemd/deb-systemd-helper-enabled/multi-user.target.wants/tervok.service 2> /dev/null)
check "nothing left behind" '[ -z "$left" ] || { echo "$left"; false; }'
dangling=$(find /etc/systemd /lib/systemd/system -xtype l 2> /dev/null)
check "no dangling link" '[ -z "$dangling" ] || { echo "$dangling"; false; }'
check "systemd no longer knows the unit" '! systemctl list-unit-files tervok.service | grep -q tervok'
check "no process left" '! pgrep -x tervok'
say done
systemctl poweroff
