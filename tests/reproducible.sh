#!/usr/bin/env bash
# One commit gives one package: reproducible.sh SOURCE_ROOT CXX_COMPILER BUILD_TYPE [TOOLCHAIN]
# Clones the checkout's last commit into two folders at different depths, builds the program
# and its package in each with the same compiler, the second under another umask, and compares
# the two packages byte for byte. A work tree whose tracked files have changes would check
# another commit than the one under test, so it is refused.
set -u
root=$1
compiler=$2
build_type=$3
toolchain=${4:-}
for tool in git cpack cmp; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
git -C "$root" rev-parse --git-dir > /dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "the work tree has uncommitted changes to tracked files, and this test builds the last commit: commit them to check them; skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
configure=(-DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_CXX_COMPILER="$compiler" -DBUILD_TESTING=OFF)
[ -z "$toolchain" ] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
for place in a/tervok:0022 b/a/much/longer/path/to/tervok:0077; do
    folder=${place%%:*}
    (umask "${place##*:}" \
        && git clone -q --no-local "$root" "$work/$folder" \
        && cd "$work/$folder" \
        && cmake -S . -B build "${configure[@]}" > "$work/log" 2>&1 \
        && cmake --build build -j 4 >> "$work/log" 2>&1 \
        && cd build && cpack -G DEB >> "$work/log" 2>&1) \
        || { tail -30 "$work/log"; echo "FAIL: build in $folder under umask ${place##*:}"; exit 1; }
done
first=$(ls "$work"/a/tervok/build/*.deb)
second=$(ls "$work"/b/a/much/longer/path/to/tervok/build/*.deb)
echo "$(basename "$first") (umask 0022): $(sha256sum < "$first" | cut -c1-16)"
echo "$(basename "$second") (umask 0077): $(sha256sum < "$second" | cut -c1-16)"
cmp "$first" "$second" || { echo "FAIL: the packages differ"; exit 1; }
echo "ok: byte-identical packages from two paths and two umasks"
