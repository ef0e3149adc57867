#!/usr/bin/env bash
# The package on a booted Debian 12 with a real systemd: boot.sh PACKAGE [CACHE_DIR]
# Makes a root file system of the package's architecture (amd64 or arm64) from Debian's packages
# with mmdebstrap (the cloud kernel, systemd; kept in CACHE_DIR for the next run), puts the
# package and tests/vm/check_in_guest.sh into it, boots it under qemu-system with a console on
# the serial port, and reads the guest's findings from that console. Software emulation (TCG)
# unless TERVOK_VM_ACCEL says otherwise: on some machines the KVM device opens and the guest
# then hangs at kernel start.
set -u
deb=$(realpath "$1")
cache=${2:-${TMPDIR:-/tmp}/tervok-vm}
here=$(cd "$(dirname "$0")" && pwd)
arch=$(dpkg-deb -f "$deb" Architecture)
case "$arch" in
amd64)
    qemu=(qemu-system-x86_64) console=ttyS0 qemu_package=qemu-system-x86
    ;;
arm64)
    qemu=(qemu-system-aarch64 -machine virt -cpu max) console=ttyAMA0 qemu_package=qemu-system-arm
    ;;
*)
    echo "no guest for $arch packages: skipped"; exit 77
    ;;
esac
for tool in "${qemu[0]}" mmdebstrap mke2fs; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed (apt-get install $qemu_package mmdebstrap e2fsprogs): skipped"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "making the guest's root file system needs root: skipped"; exit 77; }
work=$(mktemp -d)
registered=
cleanup() {
    # A foreign architecture's interpreter registered for the root file system goes again.
    [ -z "$registered" ] || echo -1 > "/proc/sys/fs/binfmt_misc/$registered"
    rm -rf "$work"
}
trap cleanup EXIT
start=$(date +%s)

# A foreign root file system runs its packages' scripts under qemu-user, through binfmt_misc.
foreign_ready() {
    [ "$arch" = "$(dpkg --print-architecture)" ] && return 0
    local name=qemu-${qemu[0]#qemu-system-}
    [ -e "/proc/sys/fs/binfmt_misc/$name" ] && return 0
    [ -f "/usr/lib/binfmt.d/$name.conf" ] \
        || { echo "qemu-user-static is not installed (apt-get install qemu-user-static): skipped"; return 1; }
    [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2> /dev/null \
        || { echo "binfmt_misc cannot be mounted here: skipped"; return 1; }
    grep -v '^#' "/usr/lib/binfmt.d/$name.conf" > /proc/sys/fs/binfmt_misc/register 2> /dev/null \
        || { echo "qemu-user cannot be registered with binfmt_misc here: skipped"; return 1; }
    registered=$name
}

mkdir -p "$cache"
rootfs=$cache/rootfs-$arch.tar
if [ ! -s "$rootfs" ]; then
    foreign_ready || exit 77
    echo "making the guest's $arch root file system in $cache"
    mmdebstrap --quiet --architectures="$arch" --variant=apt \
        --include=systemd-sysv,"linux-image-cloud-$arch",procps bookworm "$rootfs.part" \
        > "$work/mmdebstrap.log" 2>&1 \
        || { tail -20 "$work/mmdebstrap.log"; echo "mmdebstrap failed (no Debian mirror?): skipped"; exit 77; }
    mv "$rootfs.part" "$rootfs"
fi
mkdir "$work/root"
tar -C "$work/root" -xf "$rootfs"
cp "$deb" "$work/root/root/"
install -m 755 "$here/check_in_guest.sh" "$work/root/usr/local/sbin/check_in_guest.sh"
install -m 644 "$here/tervok-check.service" "$work/root/etc/systemd/system/tervok-check.service"
ln -s /etc/systemd/system/tervok-check.service "$work/root/etc/systemd/system/multi-user.target.wants/"
# No login prompt on the serial port: its getty would hang up the findings' open terminal.
ln -s /dev/null "$work/root/etc/systemd/system/serial-getty@$console.service"
echo tervok-guest > "$work/root/etc/hostname"
cp "$work"/root/boot/vmlinuz-* "$work/vmlinuz"
cp "$work"/root/boot/initrd.img-* "$work/initrd"
mke2fs -q -t ext4 -d "$work/root" "$work/disk" 2G || { echo "FAIL: mke2fs"; exit 1; }
echo "$arch guest ready after $(( $(date +%s) - start )) s; booting"

timeout 1500 "${qemu[@]}" -accel "${TERVOK_VM_ACCEL:-tcg}" -m 1024 -smp 2 -no-reboot \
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
