#!/usr/bin/env bash
# A cross build with a toolchain file of the user's own: sdk_toolchain.sh SOURCE_ROOT TOOLCHAIN
# Configures without tests (so without qemu-user), builds and packages, and checks that the
# package is labelled arm64 and holds an AArch64 program.
set -u
root=$1
toolchain=$2
command -v aarch64-linux-gnu-g++ > /dev/null \
    || { echo "the aarch64 cross compiler is not installed (apt-get install g++-aarch64-linux-gnu): skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cmake -S "$root" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_TESTING=OFF \
    && cmake --build "$work/build" -j 4 && cd "$work/build" && cpack -G DEB) > "$work/log" 2>&1 \
    || { tail -30 "$work/log"; echo "FAIL: the build with $toolchain"; exit 1; }
deb=$(ls "$work"/build/*.deb)
[[ $(basename "$deb") =~ ^tervok_[0-9][^_]*_arm64\.deb$ ]] || { echo "FAIL: made $(basename "$deb")"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
readelf -h "$work/root/usr/bin/tervok" | grep -q 'Machine: *AArch64' || { echo "FAIL: not an AArch64 program"; exit 1; }
echo "ok: $(basename "$deb") holds an AArch64 program"
