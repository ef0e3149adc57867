#!/usr/bin/env bash
# The package on a booted Debian with a real systemd: boot.sh PACKAGE [CACHE_DIR [PRELOAD]]
# for an amd64, arm64 or armhf package, on Debian 12 (bookworm), or on the release that
# TERVOK_VM_SUITE names (trixie: Debian 13). Makes the guest's root file system from Debian's
# packages with mmdebstrap (kept in CACHE_DIR for the next run), puts into it the package, an
# earlier and a newer build of it (the same files under the highest of the earlier schemes'
# versions, and under a version after its own), PRELOAD (the test library that
# makes a forbidden call, built for the package's architecture) when given, and
# tests/vm/check_in_guest.sh; boots it under qemu-system with a console on the serial port, and
# reads the guest's findings from that console. Software emulation (TCG) unless TERVOK_VM_ACCEL
# says otherwise: on some machines the KVM device opens and the guest then hangs at kernel start.
#
# amd64 boots the cloud kernel and its initramfs from its own root file system. An ARM root file
# system is made under qemu-user (its static build, unpacked here and registered with binfmt_misc
# only while the root file system is made) and holds no kernel, so that no initramfs is made
# under emulation; the target's kernel and a static busybox are only unpacked, and a small
# initramfs made here loads the virtio and ext4 modules and switches to the disk.
#
# Every step is bounded, so that a hang fails here with its reason: the root file system in
# 15 minutes, the guest's boot, checks and power-off in TERVOK_VM_BOOT_LIMIT seconds (15 minutes;
# a guest takes 2 to 5).
set -u
suite=${TERVOK_VM_SUITE:-bookworm}
boot_limit=${TERVOK_VM_BOOT_LIMIT:-900}
deb=$(realpath "$1")
cache=$(mkdir -p "${2:-${TMPDIR:-/tmp}/tervok-vm}" && realpath "${2:-${TMPDIR:-/tmp}/tervok-vm}")
preload=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
arch=$(dpkg-deb -f "$deb" Architecture)
skip() { echo "$*: skipped"; exit 77; }
case "$arch" in
amd64) qemu=qemu-system-x86_64 system_package=qemu-system-x86 console=ttyS0 ;;
arm64) qemu=qemu-system-aarch64 system_package=qemu-system-arm console=ttyAMA0 user=aarch64
       kernel_package=linux-image-arm64 ;;
armhf) qemu=qemu-system-arm system_package=qemu-system-arm console=ttyAMA0 user=arm
       kernel_package=linux-image-armmp-lpae ;;
*) skip "no guest for $arch packages" ;;
esac
for tool in "$qemu:$system_package" mmdebstrap:mmdebstrap mke2fs:e2fsprogs cpio:cpio; do
    command -v "${tool%%:*}" > /dev/null || skip "${tool%%:*} is not installed (apt-get install ${tool##*:})"
done
[ "$(id -u)" -eq 0 ] || skip "making the guest's root file system needs root"
work=$(mktemp -d)
registered=""
set_aside=""
set_aside_state=enabled
# Takes this script's binfmt_misc entry away and puts back the machine's own, as it was.
unregister_user_emulator() {
    [ -z "$registered" ] || echo -1 > "$registered"
    registered=""
    if [ -n "$set_aside" ]; then
        if printf '%s' "$set_aside" > /proc/sys/fs/binfmt_misc/register; then
            [ "$set_aside_state" = enabled ] || echo 0 > "/proc/sys/fs/binfmt_misc/qemu-$user"
        else
            echo "the machine's own qemu-$user entry could not be put back: $set_aside"
        fi
    fi
    set_aside=""
}
cleanup() {
    unregister_user_emulator
    rm -rf "$work"
}
trap cleanup EXIT
start=$(date +%s)
log=$work/make.log

# Whether a registered entry runs the target's programs inside a root file system being made:
# enabled, with the F flag (the kernel opens the interpreter at registration, so that the root
# needs no copy of it), and an interpreter that needs no loader or library of the host's.
usable_entry() {
    local interpreter
    interpreter=$(sed -n 's/^interpreter //p' "$1")
    grep -q -x enabled "$1" && grep -q '^flags:.*F' "$1" && [ -f "$interpreter" ] \
        && ! readelf -l "$interpreter" 2> /dev/null | grep -q 'program interpreter'
}

# qemu-user-static, unpacked: it conflicts with qemu-user-binfmt, and its F flag lets the kernel
# run the target's programs inside the root file system being made. mmdebstrap uses the entry
# named qemu-$user: a usable one the machine has is used; one it cannot use (qemu-user-binfmt's,
# without the F flag, or one disabled) is set aside while the root file system is made, and put
# back after.
register_user_emulator() {
    local static=$cache/qemu-user-static/usr/bin/qemu-$user-static entry magic mask
    entry=/proc/sys/fs/binfmt_misc/qemu-$user
    if [ ! -x "$static" ]; then
        (cd "$work" && { apt-get download qemu-user-static || { apt-get update && apt-get download qemu-user-static; }; } > "$log" 2>&1) \
            || { cat "$log"; skip "qemu-user-static cannot be downloaded"; }
        dpkg-deb -x "$work"/qemu-user-static_*.deb "$cache/qemu-user-static" \
            || { echo "FAIL: the downloaded qemu-user-static cannot be unpacked"; exit 1; }
    fi
    [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc \
        || skip "binfmt_misc cannot be mounted"
    [ "$(cat /proc/sys/fs/binfmt_misc/status)" = enabled ] \
        || skip "binfmt_misc is disabled on this machine (echo 1 > /proc/sys/fs/binfmt_misc/status)"
    if [ -e "$entry" ]; then
        if usable_entry "$entry"; then
            echo "the machine's qemu-$user entry runs the $arch programs: $(sed -n 's/^interpreter //p' "$entry")"
            return 0
        fi
        [ -n "$(sed -n 's/^magic //p' "$entry")" ] \
            || skip "the machine's qemu-$user entry matches no magic and cannot be set aside and put back"
        set_aside=$(awk -v name="qemu-$user" '
            $1 == "interpreter" { interpreter = $2 } $1 == "flags:" { flags = $2 }
            $1 == "offset" { offset = $2 } $1 == "magic" { magic = $2 } $1 == "mask" { mask = $2 }
            END { gsub(/../, "\\x&", magic); gsub(/../, "\\x&", mask)
                  printf ":%s:M:%s:%s:%s:%s:%s", name, offset, magic, mask, interpreter, flags }' "$entry")
        set_aside_state=$(head -1 "$entry")
        echo "setting the machine's qemu-$user entry aside while the root file system is made:" \
            "$(tr '\n' ' ' < "$entry")"
        echo -1 > "$entry" || skip "the machine's qemu-$user entry cannot be set aside"
    fi
    case "$user" in
    aarch64) magic='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00' ;;
    arm) magic='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00' ;;
    esac
    mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":qemu-$user:M::$magic:$mask:$static:F" > /proc/sys/fs/binfmt_misc/register \
        || skip "qemu-$user cannot be registered with binfmt_misc"
    registered=/proc/sys/fs/binfmt_misc/qemu-$user
}

rootfs=$cache/rootfs-$suite-$arch.tar
if [ ! -s "$rootfs" ]; then
    echo "making the guest's $suite $arch root file system in $cache"
    include=systemd-sysv,procps
    if [ "$arch" = amd64 ]; then
        include=$include,linux-image-cloud-amd64
    else
        register_user_emulator
    fi
    timeout 900 mmdebstrap --quiet --variant=apt --format=tar --arch="$arch" --include="$include" \
        "$suite" "$rootfs.part" > "$log" 2>&1
    made=$?
    [ "$made" -ne 124 ] || { tail -20 "$log"; echo "FAIL: the $suite $arch root file system was not made in 15 minutes"; exit 1; }
    [ "$made" -eq 0 ] || { tail -20 "$log"; skip "mmdebstrap failed (no Debian mirror?)"; }
    mv "$rootfs.part" "$rootfs"
    unregister_user_emulator
fi
mkdir "$work/root"
tar -C "$work/root" -xf "$rootfs" || { echo "FAIL: $rootfs is no root file system"; exit 1; }

if [ "$arch" = amd64 ]; then
    cp "$work"/root/boot/vmlinuz-* "$work/vmlinuz" && cp "$work"/root/boot/initrd.img-* "$work/initrd" \
        || { echo "FAIL: no kernel in the guest's root file system"; exit 1; }
else
    kernel=$cache/kernel-$suite-$arch
    if [ ! -d "$kernel" ]; then
        timeout 600 mmdebstrap --quiet --variant=extract --arch="$arch" \
            --include="$kernel_package,busybox-static" "$suite" "$kernel.part" > "$log" 2>&1 \
            || { tail -20 "$log"; skip "the $arch kernel cannot be unpacked (no Debian mirror?)"; }
        mv "$kernel.part" "$kernel"
    fi
    cp "$kernel"/boot/vmlinuz-* "$work/vmlinuz" || { echo "FAIL: no kernel in $kernel"; exit 1; }
    modules=$(ls -d "$kernel"/lib/modules/*)
    # The modules for the disk and its file system, each after those it depends on, as their
    # own .modinfo sections name them.
    order=()
    load() {
        local name=$1 file dependency
        file=$(find "$modules" -name "$name.ko" | head -1)
        [ -n "$file" ] || return 0 # built in
        [[ " ${order[*]} " == *" $file "* ]] && return 0
        for dependency in $(readelf -p .modinfo "$file" | sed -n 's/.*depends=//p' | tr ',' ' '); do
            load "$dependency"
        done
        order+=("$file")
    }
    for name in virtio virtio_ring virtio_mmio virtio_blk crc32c_generic ext4; do load "$name"; done
    mkdir -p "$work/initramfs/bin" "$work/initramfs/modules"
    cp "$kernel/bin/busybox" "$work/initramfs/bin/"
    : > "$work/initramfs/modules/order"
    for file in "${order[@]}"; do
        cp "$file" "$work/initramfs/modules/"
        basename "$file" >> "$work/initramfs/modules/order"
    done
    cat > "$work/initramfs/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /newroot
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sysfs /sys
/bin/busybox mount -t devtmpfs devtmpfs /dev
for module in $(/bin/busybox cat /modules/order); do /bin/busybox insmod "/modules/$module"; done
for _ in $(/bin/busybox seq 100); do [ -b /dev/vda ] && break; /bin/busybox sleep 0.1; done
/bin/busybox mount -t ext4 -o rw /dev/vda /newroot || { echo "initramfs: no root file system"; /bin/busybox poweroff -f; }
/bin/busybox umount /proc /sys
/bin/busybox mount --move /dev /newroot/dev
exec /bin/busybox switch_root /newroot /sbin/init
INIT
    chmod 755 "$work/initramfs/init"
    (cd "$work/initramfs" && set -o pipefail && find . | cpio --quiet -o -H newc | gzip -1) > "$work/initrd" \
        || { echo "FAIL: the initramfs cannot be made"; exit 1; }
fi

# An earlier build, the build under test and a newer one: the earlier has the files of the build
# under test under the version of the earlier schemes' (tests/earlier_versions) that orders
# highest, so that the first upgrade is from it to the build under test; the newer has them under
# a version that orders after it, as the next commit's would.
version=$(dpkg-deb -f "$deb" Version)
earlier=
for candidate in $(grep -v '^#' "$here/../earlier_versions" | awk 'NF { print $1 }'); do
    if [ -z "$earlier" ] || dpkg --compare-versions "$candidate" gt "$earlier"; then earlier=$candidate; fi
done
[ -n "$earlier" ] || { echo "FAIL: no earlier version in tests/earlier_versions"; exit 1; }
dpkg --compare-versions "$version" gt "$earlier" \
    || { echo "FAIL: $version does not order after the earlier build's $earlier"; exit 1; }
echo "upgrades from $earlier to $version, then to $version+1"
dpkg-deb -R "$deb" "$work/repacked"
for step in old:"$earlier" new1:"$version" new2:"$version+1"; do
    folder=${step%%:*}
    mkdir -p "$work/root/root/$folder"
    if [ "$folder" = new1 ]; then
        cp "$deb" "$work/root/root/new1/"
        continue
    fi
    sed -i "s/^Version: .*/Version: ${step#*:}/" "$work/repacked/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$work/repacked" "$work/root/root/$folder/tervok_${step#*:}_$arch.deb" \
        > /dev/null || { echo "FAIL: a build of version ${step#*:} cannot be made"; exit 1; }
done
[ -z "$preload" ] || cp "$preload" "$work/root/root/forbidden_call.so"
install -m 755 "$here/check_in_guest.sh" "$work/root/usr/local/sbin/check_in_guest.sh"
install -m 644 "$here/tervok-check.service" "$work/root/etc/systemd/system/tervok-check.service"
ln -s /etc/systemd/system/tervok-check.service "$work/root/etc/systemd/system/multi-user.target.wants/"
# No login prompt on the serial port: its getty would hang up the findings' open terminal.
ln -s /dev/null "$work/root/etc/systemd/system/serial-getty@$console.service"
echo tervok-guest > "$work/root/etc/hostname"
mke2fs -q -t ext4 -d "$work/root" "$work/disk" 2G || { echo "FAIL: mke2fs"; exit 1; }
echo "$suite $arch guest ready after $(( $(date +%s) - start )) s; booting"

boot_start=$(date +%s)
case "$arch" in
amd64) machine=(-accel "${TERVOK_VM_ACCEL:-tcg}" -drive file="$work/disk",format=raw,if=virtio) ;;
arm64) machine=(-M virt -cpu cortex-a57 -drive if=none,file="$work/disk",format=raw,id=disk
                -device virtio-blk-device,drive=disk) ;;
armhf) machine=(-M virt -cpu cortex-a15 -drive if=none,file="$work/disk",format=raw,id=disk
                -device virtio-blk-device,drive=disk) ;;
esac
timeout "$boot_limit" "$qemu" "${machine[@]}" -m 1024 -smp 2 -no-reboot \
    -kernel "$work/vmlinuz" -initrd "$work/initrd" \
    -append "root=/dev/vda rw console=$console panic=-1 systemd.show_status=0" \
    -nic none -display none -monitor none -serial file:"$work/console"
status=$?
grep -a '^CHECK ' "$work/console" | tr -d '\r'
if [ "$status" -eq 124 ]; then
    tail -40 "$work/console"
    echo "FAIL: the $suite $arch guest hung: not powered off after $boot_limit s"
    exit 1
fi
echo "$suite $arch: booted, checked and powered off in $(( $(date +%s) - boot_start )) s, $(( $(date +%s) - start )) s in all (qemu status $status)"
grep -a -q '^CHECK done' "$work/console" || { tail -40 "$work/console"; echo "FAIL: the guest did not finish its checks"; exit 1; }
! grep -a -q '^CHECK FAIL' "$work/console" || { echo "FAIL: a check in the guest failed"; exit 1; }
echo "ok: $arch package on $suite installed, started by systemd with real time, locked memory and no capability, confined, upgraded, removed and purged clean"
