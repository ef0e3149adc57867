#!/bin/bash
# Runs inside the guest at boot, as the unit tervok-check.service: installs the package the host
# put in /root, starts the program the way the package's unit does, checks what it got, then
# removes the package and checks that nothing is left. Every finding goes to the serial console
# as a line "CHECK ok|FAIL ..."; the last line is "CHECK done". Then the guest powers off.
exec > "/dev/$(sed 's/.* //' /sys/class/tty/console/active)" 2>&1
say() { echo "CHECK $*"; }
check() { if eval "$2"; then say "ok $1"; else say "FAIL $1"; fi; }

deb=$(ls /root/*.deb)
dpkg -i "$deb" > /tmp/dpkg.log 2>&1
check "dpkg -i $(basename "$deb")" '[ $? -eq 0 ] || { cat /tmp/dpkg.log; false; }'
check "the unit is installed, not enabled" '[ "$(systemctl is-enabled tervok 2>&1)" = disabled ]'
check "the unit is not started" '! systemctl is-active -q tervok'
systemctl enable --now tervok > /tmp/enable.log 2>&1
check "systemctl enable --now tervok" '[ $? -eq 0 ] || { cat /tmp/enable.log; false; }'
for _ in $(seq 100); do
    pid=$(systemctl show -p MainPID --value tervok)
    [ "${pid:-0}" -gt 0 ] && grep -q '^NoNewPrivs:.*1' "/proc/$pid/status" 2> /dev/null && break
    sleep 0.2
done
sleep 1 # a few ticks
say "info $(chrt -p "$pid" | tr '\n' ' ')"
check "SCHED_FIFO at 40, not inherited" 'chrt -p "$pid" | grep -q "policy: SCHED_FIFO|SCHED_RESET_ON_FORK" && chrt -p "$pid" | grep -q "priority: 40"'
locked=$(awk '/^VmLck:/ { print $2 }' "/proc/$pid/status")
check "memory locked ($locked kB)" '[ "${locked:-0}" -gt 0 ]'
check "no capability held once started" 'grep -q "^CapEff:.*0000000000000000" "/proc/$pid/status" && grep -q "^CapPrm:.*0000000000000000" "/proc/$pid/status"'
check "no new privileges" 'grep -q "^NoNewPrivs:.*1" "/proc/$pid/status"'
check "runs as a dynamic user" '[ "$(stat -c %u "/proc/$pid")" -ne 0 ]'
check "still running" 'systemctl is-active -q tervok'
journalctl -u tervok -p warning -o cat --no-pager > /tmp/journal.txt
check "no warning or error in the journal" '[ ! -s /tmp/journal.txt ] || { cat /tmp/journal.txt; false; }'
systemctl disable --now tervok > /dev/null 2>&1
check "stopped" '! systemctl is-active -q tervok'
dpkg --purge tervok > /tmp/purge.log 2>&1
check "dpkg --purge tervok" '[ $? -eq 0 ] || { cat /tmp/purge.log; false; }'
left=$(ls /usr/bin/tervok /usr/share/doc/tervok /usr/share/man/man1/tervok.1.gz \
           /lib/systemd/system/tervok.service /usr/lib/systemd/system/tervok.service \
           /etc/systemd/system/multi-user.target.wants/tervok.service 2> /dev/null)
check "nothing left behind" '[ -z "$left" ] || { echo "$left"; false; }'
check "no process left" '! pgrep -x tervok'
say done
systemctl poweroff
