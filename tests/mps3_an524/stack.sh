#!/usr/bin/env bash
# The stack bound of the Cortex-M33 board's image, which cmake/stack_bound.py computed at the link
# from GCC's figures and the image's disassembly: stack.sh IMAGE OBJDUMP NM CASE
#   bound         the figures as linked: each stack's bound within what an524.ld reserves
#   unlisted_call a call of the image that the figures lose (board_fault's to Fatal_Error::raise):
#                 refused, naming it, so the tool reads the Thumb image's calls (bl)
#   small_figure  board_fault's frame given as 16 bytes: the bound still takes the 376 or so its
#                 prologue takes (stmdb sp!, then sub sp), so the tool reads its frames
set -u
image=$1
objdump=$2
nm=$3
case=$4
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/../../cmake/stack_bound.py
fail() { echo "FAIL: $*"; exit 1; }
command -v python3 > /dev/null || { echo "skipped: python3 is not installed"; exit 77; }
compgen -G "$image.ltrans*.ltrans.ci" > /dev/null \
    || { echo "skipped: no figures beside $image (a GCC build with link-time optimisation writes them)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$image".ltrans*.ltrans.ci "$image".ltrans*.ltrans.su "$work/"

case "$case" in
bound) ;;
unlisted_call)
    grep -q 'sourcename: "board_fault" targetname: "[^"]*Fatal_Error5raise' "$work"/*.ci \
        || fail "board_fault calls no Fatal_Error::raise in the figures"
    sed -i '/sourcename: "board_fault" targetname: "[^"]*Fatal_Error5raise/d' "$work"/*.ci
    ;;
small_figure)
    grep -q -E '^node: \{ title: "board_fault" .*\\n[0-9]+ bytes \(static\)" \}$' "$work"/*.ci \
        || fail "board_fault has no static frame in the figures"
    sed -i -E '/title: "board_fault"/s/\\n[0-9]+ bytes \(static\)/\\n16 bytes (static)/' "$work"/*.ci
    sed -i -E 's/^(.*:board_fault)\t[0-9]+\tstatic$/\1\t16\tstatic/' "$work"/*.su
    ;;
*) echo "unknown case $case"; exit 2 ;;
esac
python3 "$tool" --ci "$work/*.ci" "$work/*.su" --image "$image" --objdump "$objdump" --nm "$nm" \
    --indirect "$here/../../cmake/stack_indirect.txt" --margin 25 \
    --entry board_start:stack --entry board_fault:exception \
    --limit stack=board_stack_bottom..board_stack_top \
    --limit exception=board_exception_stack_bottom..board_exception_stack_top > "$work/out" 2>&1
status=$?
case "$case" in
bound)
    [ "$status" -eq 0 ] || fail "refused: $(cat "$work/out")"
    grep -q -E '^board_start: [0-9]+ bytes: board_start [0-9]+ > ' "$work/out" || fail "no bound of board_start: $(cat "$work/out")"
    grep -q -E '^board_fault: [0-9]+ bytes: board_fault [0-9]+ > ' "$work/out" || fail "no bound of board_fault: $(cat "$work/out")"
    echo "ok: $(grep '^stack' "$work/out" | tr '\n' ';')"
    ;;
unlisted_call)
    [ "$status" -ne 0 ] || fail "passed: $(cat "$work/out")"
    grep -q 'board_fault: the image calls .*Fatal_Error.*raise.*, which the call graph does not' "$work/out" \
        || fail "refused, but not for the call to Fatal_Error::raise: $(cat "$work/out")"
    echo "ok: refused: $(cat "$work/out")"
    ;;
small_figure)
    [ "$status" -eq 0 ] || fail "refused: $(cat "$work/out")"
    frame=$(sed -n -E 's/^board_fault: [0-9]+ bytes: board_fault ([0-9]+) > .*/\1/p' "$work/out")
    [ -n "$frame" ] && [ "$frame" -gt 16 ] || fail "board_fault's frame taken as ${frame:-nothing}: $(cat "$work/out")"
    echo "ok: board_fault's frame is its prologue's $frame bytes, not the 16 given"
    ;;
esac
