#!/usr/bin/env bash
# One commit gives one package: reproducible.sh SOURCE_ROOT CXX_COMPILER BUILD_TYPE [TOOLCHAIN]
# Clones the checkout's last commit into two folders at different depths, builds the program
# and its package in each with the same compiler, and compares the two packages byte for byte.
set -u
root=$1
compiler=$2
build_type=$3
toolchain=${4:-}
for tool in git cpack cmp; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
git -C "$root" rev-parse --git-dir > /dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
configure=(-DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_CXX_COMPILER="$compiler" -DBUILD_TESTING=OFF)
[ -z "$toolchain" ] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
for place in a/tervok b/a/much/longer/path/to/tervok; do
    git clone -q --no-local "$root" "$work/$place" || { echo "FAIL: clone"; exit 1; }
    (cd "$work/$place" \
        && cmake -S . -B build "${configure[@]}" > "$work/log" 2>&1 \
        && cmake --build build -j 4 >> "$work/log" 2>&1 \
        && cd build && cpack -G DEB >> "$work/log" 2>&1) \
        || { tail -30 "$work/log"; echo "FAIL: build in $place"; exit 1; }
done
first=$(ls "$work"/a/tervok/build/*.deb)
second=$(ls "$work"/b/a/much/longer/path/to/tervok/build/*.deb)
echo "$(basename "$first"): $(sha256sum < "$first" | cut -c1-16)"
echo "$(basename "$second"): $(sha256sum < "$second" | cut -c1-16)"
cmp "$first" "$second" || { echo "FAIL: the packages differ"; exit 1; }
echo "ok: byte-identical packages from two paths"
