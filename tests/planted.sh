#!/usr/bin/env bash
# A planted fault that a check must see: planted.sh [--root ROOT] FILE SED_SCRIPT PATTERN COMMAND...
# Copies FILE into a scratch folder under its own name, plants the fault there with
# sed -E SED_SCRIPT, and runs COMMAND with every argument that names FILE naming the copy. With
# --root, FILE is relative to the source tree ROOT, which is copied whole (but for build/ and
# .git), and every argument that names ROOT names the copy. Passes only when COMMAND fails and
# says why in a line matching PATTERN (tests/refused.sh). A fault that no longer applies to FILE
# (the copy unchanged) fails here, so that a probe never goes stale.
set -u
root=
if [ "$1" = --root ]; then
    root=$2
    shift 2
fi
file=$1
script=$2
pattern=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$root" ]; then
    mkdir "$work/root"
    tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/root" -xf - \
        || { echo "FAIL: $root cannot be copied"; exit 1; }
    original=$root/$file
    copy=$work/root/$file
    named=$root
    naming=$work/root
else
    original=$file
    copy=$work/$(basename "$file")
    cp -p "$file" "$copy" || { echo "FAIL: $file cannot be copied"; exit 1; }
    named=$file
    naming=$copy
fi
sed -E -i -e "$script" "$copy"
if cmp -s "$original" "$copy"; then
    echo "FAIL: the fault '$script' does not apply to $file"
    exit 1
fi
diff "$original" "$copy" | grep '^>' | sed 's/^> /planted: /'
command=()
for argument in "$@"; do
    if [ "$argument" = "$named" ]; then command+=("$naming"); else command+=("$argument"); fi
done
bash "$here/refused.sh" "$pattern" "${command[@]}"
