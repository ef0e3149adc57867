#!/usr/bin/env bash
# Runs a command on a clone of this repository's last commit inside a Debian root of another
# release: in_debian.sh SUITE ROOT_DIR COMMAND...
# Makes ROOT_DIR/root from Debian's archive with mmdebstrap, with what every suite of .ci/run
# needs, the first time (reused after), clones the last commit into it, mounts /proc, /sys and
# /dev, runs COMMAND there as root in the clone with the release's own compilers and tools, and
# unmounts. Needs root.
set -euo pipefail
suite=$1
dir=$(mkdir -p "$2" && realpath "$2")
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "making a Debian root needs root: skipped"; exit 77; }
command -v mmdebstrap > /dev/null || { echo "mmdebstrap is not installed (apt-get install mmdebstrap): skipped"; exit 77; }
root=$dir/root
packages=git,ca-certificates,g++,cmake,make,python3,libgtest-dev,libgmock-dev,googletest,strace,valgrind
# clang's sanitizer runtimes (libclang-rt-dev) and llvm's nm (llvm) are only recommended by
# clang, and mmdebstrap installs no recommends: each is named.
packages+=,lintian,libcap2-bin,systemd,man-db,perl,libbenchmark-dev,clang,libclang-rt-dev,llvm,clang-tidy
packages+=,clang-format,cppcheck,g++-aarch64-linux-gnu,g++-arm-linux-gnueabihf,qemu-user
packages+=,qemu-system-arm,gcc-arm-none-eabi,picolibc-arm-none-eabi
packages+=,libstdc++-arm-none-eabi-picolibc,gdb-multiarch,dpkg-dev,file,procps,util-linux
# The RISC-V board's image, which only Debian 13 has a C++ library for.
packages+=,gcc-riscv64-unknown-elf,picolibc-riscv64-unknown-elf
packages+=,libstdc++-riscv64-unknown-elf-picolibc,qemu-system-riscv
# picolibc's libraries for every processor and option set take 6 of a full root's 10 GB: only the
# boards' own (-print-multi-directory of their flags) are unpacked, and the root needs 5 GB. dpkg
# makes no directory it was told to leave out, so each directory down to a kept one is named.
picolibc=/usr/lib/picolibc
only_boards_libraries=(--dpkgopt="path-exclude=$picolibc/*/lib/release/*"
    --dpkgopt="path-exclude=$picolibc/arm-none-eabi/lib/thumb/*"
    --dpkgopt="path-exclude=$picolibc/riscv64-unknown-elf/lib/rv*")
for kept in arm-none-eabi/lib/thumb/v7-a/nofp arm-none-eabi/lib/thumb/v8-m.main/nofp \
    riscv64-unknown-elf/lib/rv64imac/lp64; do
    only_boards_libraries+=(--dpkgopt="path-include=$picolibc/${kept%/*}"
        --dpkgopt="path-include=$picolibc/$kept" --dpkgopt="path-include=$picolibc/$kept/*")
done
needed_kib=$((8 * 1024 * 1024))
if [ ! -x "$root/usr/bin/g++" ]; then
    echo "making a Debian $suite root in $root"
    rm -rf "$root.part"
    free_kib=$(df -Pk "$dir" | awk 'NR == 2 { print $4 }')
    [ "$free_kib" -ge "$needed_kib" ] || {
        echo "FAIL: the $suite root and its builds need 8 GiB free in $dir, which has $((free_kib / 1024)) MiB"
        exit 1
    }
    # Its own output only when it fails: apt's reason is in the last lines.
    timeout 1200 mmdebstrap --variant=apt --include="$packages" "${only_boards_libraries[@]}" \
        "$suite" "$root.part" > "$dir/mmdebstrap.log" 2>&1 || {
        tail -n 40 "$dir/mmdebstrap.log"
        echo "FAIL: mmdebstrap could not make the $suite root (its output: $dir/mmdebstrap.log)"
        exit 1
    }
    mv "$root.part" "$root"
fi
# A root made before a package joined the list gets it now.
missing=()
for package in ${packages//,/ }; do
    status=$(chroot "$root" dpkg-query -W -f '${db:Status-Abbrev}' "$package" 2> /dev/null) || status=""
    [ "$status" = "ii " ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing into the $suite root: ${missing[*]}"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2> /dev/null || true
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        bash -c 'set -e; apt-get update -q; apt-get install -q -y --no-install-recommends "$@"' bash "${missing[@]}"
fi
echo "Debian $(cat "$root/etc/debian_version"): $(chroot "$root" g++ --version | head -1), $(chroot "$root" clang++ --version | head -1), $(chroot "$root" cmake --version | head -1)"

# The last commit, as CI's clean clone has it.
rm -rf "$root/src"
git clone -q --no-local "$here" "$root/src"
mounted=()
cleanup() {
    local point
    for point in "${mounted[@]}"; do umount -R "$point" 2> /dev/null || umount -l "$point"; done
}
trap cleanup EXIT
mount -t proc proc "$root/proc"
mounted=("$root/proc")
for point in sys dev; do
    mount --rbind "/$point" "$root/$point"
    mount --make-rslave "$root/$point"
    mounted=("$root/$point" "${mounted[@]}")
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2> /dev/null || true
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root CI="${CI:-}" \
    bash -c 'cd /src && "$@"' bash "$@"
