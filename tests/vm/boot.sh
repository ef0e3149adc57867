#!/usr/bin/env bash
# The package on a booted Debian 12 with a real systemd: boot.sh PACKAGE [CACHE_DIR]
# Makes a root file system for an amd64 package from Debian's packages with mmdebstrap (the cloud
# kernel, systemd; kept in CACHE_DIR for the next run), puts the package and
# tests/vm/check_in_guest.sh into it, boots it under qemu-system-x86_64 with a console on the
# serial port, and reads the guest's findings from that console. Software emulation (TCG) unless
# TERVOK_VM_ACCEL says otherwise: on some machines the KVM device opens and the guest then hangs
# at kernel start. (An arm64 guest would need its root file system made under qemu-user, where
# the kernel's initramfs generation made no progress on the development machines.)
set -u
deb=$(realpath "$1")
cache=${2:-${TMPDIR:-/tmp}/tervok-vm}
here=$(cd "$(dirname "$0")" && pwd)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$arch" = amd64 ] || { echo "the guest is amd64, the package $arch: skipped"; exit 77; }
console=ttyS0
for tool in qemu-system-x86_64 mmdebstrap mke2fs; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed (apt-get install qemu-system-x86 mmdebstrap e2fsprogs): skipped"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "making the guest's root file system needs root: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s)

mkdir -p "$cache"
rootfs=$cache/rootfs-$arch.tar
if [ ! -s "$rootfs" ]; then
    echo "making the guest's $arch root file system in $cache"
    timeout 1200 mmdebstrap --quiet --variant=apt --format=tar \
        --include=systemd-sysv,"linux-image-cloud-$arch",procps bookworm "$rootfs.part" \
        > "$work/mmdebstrap.log" 2>&1 \
        || { tail -20 "$work/mmdebstrap.log"; echo "mmdebstrap failed (no Debian mirror?): skipped"; exit 77; }
    mv "$rootfs.part" "$rootfs"
fi
mkdir "$work/root"
tar -C "$work/root" -xf "$rootfs" || { echo "FAIL: $rootfs is no root file system"; exit 1; }
cp "$deb" "$work/root/root/"
install -m 755 "$here/check_in_guest.sh" "$work/root/usr/local/sbin/check_in_guest.sh"
install -m 644 "$here/tervok-check.service" "$work/root/etc/systemd/system/tervok-check.service"
ln -s /etc/systemd/system/tervok-check.service "$work/root/etc/systemd/system/multi-user.target.wants/"
# No login prompt on the serial port: its getty would hang up the findings' open terminal.
ln -s /dev/null "$work/root/etc/systemd/system/serial-getty@$console.service"
echo tervok-guest > "$work/root/etc/hostname"
cp "$work"/root/boot/vmlinuz-* "$work/vmlinuz" && cp "$work"/root/boot/initrd.img-* "$work/initrd" \
    || { echo "FAIL: no kernel in the guest's root file system"; exit 1; }
mke2fs -q -t ext4 -d "$work/root" "$work/disk" 2G || { echo "FAIL: mke2fs"; exit 1; }
echo "$arch guest ready after $(( $(date +%s) - start )) s; booting"

timeout 900 qemu-system-x86_64 -accel "${TERVOK_VM_ACCEL:-tcg}" -m 1024 -smp 2 -no-reboot \
    -kernel "$work/vmlinuz" -initrd "$work/initrd" \
    -append "root=/dev/vda rw console=$console panic=-1 systemd.show_status=0" \
    -drive file="$work/disk",format=raw,if=virtio -nic none \
    -display none -monitor none -serial file:"$work/console"
status=$?
grep -a '^CHECK ' "$work/console" | tr -d '\r'
echo "booted, checked and powered off in $(( $(date +%s) - start )) s (qemu status $status)"
grep -a -q '^CHECK done' "$work/console" || { tail -40 "$work/console"; echo "FAIL: the guest did not finish its checks"; exit 1; }
! grep -a -q '^CHECK FAIL' "$work/console" || { echo "FAIL: a check in the guest failed"; exit 1; }
echo "ok: installed, started by systemd with real time and locked memory, no capability kept, purged clean"
