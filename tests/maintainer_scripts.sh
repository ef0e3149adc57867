#!/usr/bin/env bash
# The maintainer scripts without a booted guest: maintainer_scripts.sh PREINST POSTINST PRERM POSTRM
# Runs each script with sh, as dpkg does, with every argument case dpkg gives it, against
# stand-ins for deb-systemd-helper, deb-systemd-invoke and systemctl that record what they are
# asked (and answer whether the unit was installed and enabled before, as the case says), and
# compares what they were asked, the script's status and the install-again mark with the table.
# The scripts' paths into the system (/run, /usr/bin/deb-systemd-helper) are moved into a scratch
# folder, in which the case makes systemd run or not. The booted guest (tests/vm) stays the full
# check of the package's life.
set -u
declare -A scripts=([preinst]=$1 [postinst]=$2 [prerm]=$3 [postrm]=$4)
command -v sh > /dev/null || { echo "sh is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
for stub in deb-systemd-helper deb-systemd-invoke systemctl; do
    cat > "$work/bin/$stub" <<STUB
#!/bin/sh
echo "$stub \$*" >> "\$CALLS"
case "\$*" in
"debian-installed tervok.service") exit "\$INSTALLED" ;;
"--quiet was-enabled tervok.service") exit "\$ENABLED" ;;
esac
exit 0
STUB
    chmod +x "$work/bin/$stub"
done
for name in "${!scripts[@]}"; do
    sed -e "s|/run/|$work/run/|g" -e "s|/usr/bin/deb-systemd-helper|$work/bin/deb-systemd-helper|g" \
        "${scripts[$name]}" > "$work/$name"
done
helper="deb-systemd-helper"
reload="systemctl --system daemon-reload"
configured="$helper debian-installed tervok.service"
kept="$configured;$helper unmask tervok.service;$helper --quiet was-enabled tervok.service"
enabled="$kept;$helper enable tervok.service;$helper update-state tervok.service"
not_enabled="$kept;$helper update-state tervok.service"
failed=0
# case | script and arguments | what holds before (systemd: systemd runs; installed, enabled: the
# unit's state from an earlier install; mark: preinst's mark; no-helper: init-system-helpers
# gone; root: DPKG_ROOT set) | the calls, in order | the mark after
while IFS='|' read -r name command conditions expected mark_after; do
    [ -n "$name" ] || continue
    rm -rf "$work/run" && mkdir -p "$work/run"
    : > "$work/calls"
    installed=1 enabled=1 dpkg_root=
    for condition in $conditions; do
        case "$condition" in
        systemd) mkdir -p "$work/run/systemd/system" ;;
        installed) installed=0 ;;
        enabled) enabled=0 ;;
        mark) : > "$work/run/tervok.installed-again" ;;
        no-helper) chmod -x "$work/bin/deb-systemd-helper" ;;
        root) dpkg_root=/target ;;
        esac
    done
    read -r -a words <<< "$command"
    CALLS=$work/calls INSTALLED=$installed ENABLED=$enabled DPKG_ROOT=$dpkg_root PATH="$work/bin:$PATH" \
        sh "$work/${words[0]}" "${words[@]:1}" > "$work/output" 2>&1
    status=$?
    chmod +x "$work/bin/deb-systemd-helper"
    calls=$(paste -s -d ';' "$work/calls")
    mark=no
    [ ! -e "$work/run/tervok.installed-again" ] || mark=yes
    problems=""
    [ "$status" -eq 0 ] || problems+=" status $status ($(head -c 200 "$work/output"));"
    [ "$calls" = "$expected" ] || problems+=" asked '${calls:-nothing}', not '${expected:-nothing}';"
    [ "$mark" = "$mark_after" ] || problems+=" the install-again mark left: $mark, not $mark_after;"
    if [ -z "$problems" ]; then echo "ok: $name"; else echo "FAIL: $name:$problems"; failed=1; fi
done <<TABLE
a first install marks nothing|preinst install|systemd||no
an install over what a removal left is marked|preinst install 1.0.0|systemd||yes
an install over a removal without systemd running is not marked|preinst install 1.0.0|||no
an install over a removal into another root is not marked|preinst install 1.0.0|systemd root||no
an upgrade is not marked|preinst upgrade 1.0.0|systemd||no
a first install tells systemd and starts only an enabled unit|postinst configure|systemd|$configured;$helper update-state tervok.service;$reload;deb-systemd-invoke start tervok.service|no
an upgrade keeps the enablement and restarts a running service|postinst configure 1.0.0|systemd installed enabled|$enabled;$reload;deb-systemd-invoke try-restart tervok.service|no
an upgrade of a unit not enabled enables nothing and restarts only a running service|postinst configure 1.0.0|systemd installed|$not_enabled;$reload;deb-systemd-invoke try-restart tervok.service|no
an install over a removal starts the unit if it is enabled, and clears the mark|postinst configure 1.0.0|systemd installed enabled mark|$enabled;$reload;deb-systemd-invoke start tervok.service|no
an upgrade undone restarts a running service|postinst abort-upgrade 1.2.0|systemd installed enabled|$enabled;$reload;deb-systemd-invoke try-restart tervok.service|no
an upgrade without systemd running only records the state|postinst configure 1.0.0|installed enabled|$enabled|no
an upgrade into another root only records the state|postinst configure 1.0.0|systemd installed enabled root|$enabled|no
a removal stops the service|prerm remove|systemd|deb-systemd-invoke stop tervok.service|no
a removal without systemd running stops nothing|prerm remove|||no
an upgrade leaves the service running for postinst|prerm upgrade 1.2.0|systemd||no
a failed upgrade leaves the service as it is|prerm failed-upgrade 1.0.0|systemd||no
a removal makes systemd forget the unit|postrm remove|systemd|$reload|no
a removal without systemd running asks nothing|postrm remove|||no
a purge forgets the enablement and the state|postrm purge|systemd|$helper purge tervok.service|no
a purge once init-system-helpers is gone asks nothing|postrm purge|systemd no-helper||no
an upgrade leaves the unit known|postrm upgrade 1.2.0|systemd||no
TABLE
exit "$failed"
