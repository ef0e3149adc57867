#!/usr/bin/env bash
# The stack bound of a board's image, which cmake/stack_bound.py computed at the link from GCC's
# figures and the image's disassembly: board_stack.sh IMAGE OBJDUMP NM CASE HANDLER STACK
# HANDLER is the function the processor enters on a fault or trap, its bound taken against STACK,
# the stack it runs on, as NAME=BOTTOM..TOP (the symbols the image's linker script defines):
#   bound         the figures as linked: each stack's bound within what the linker script reserves
#   unlisted_call a call of the image that the figures lose (HANDLER's to Fatal_Error::raise):
#                 refused, naming it, so the tool reads the board's calls (Thumb's bl, RISC-V's jal)
#   small_figure  HANDLER's frame given as 16 bytes: the bound still takes the few hundred its
#                 prologue takes (Thumb's stmdb sp! then sub sp, RISC-V's addi sp,sp,-N), so the
#                 tool reads the board's frames
# The Cortex-M33 board (tests/mps3_an524) and the RISC-V board (tests/riscv_virt) use it.
set -u
image=$1
objdump=$2
nm=$3
case=$4
handler=$5
stack=$6
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/../cmake/stack_bound.py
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
    grep -q 'sourcename: "'"$handler"'" targetname: "[^"]*Fatal_Error5raise' "$work"/*.ci \
        || fail "$handler calls no Fatal_Error::raise in the figures"
    sed -i '/sourcename: "'"$handler"'" targetname: "[^"]*Fatal_Error5raise/d' "$work"/*.ci
    ;;
small_figure)
    grep -q -E '^node: \{ title: "'"$handler"'" .*\\n[0-9]+ bytes \(static\)" \}$' "$work"/*.ci \
        || fail "$handler has no static frame in the figures"
    sed -i -E '/title: "'"$handler"'"/s/\\n[0-9]+ bytes \(static\)/\\n16 bytes (static)/' "$work"/*.ci
    sed -i -E 's/^(.*:'"$handler"')\t[0-9]+\tstatic$/\1\t16\tstatic/' "$work"/*.su
    ;;
*) echo "unknown case $case"; exit 2 ;;
esac
python3 "$tool" --ci "$work/*.ci" "$work/*.su" --image "$image" --objdump "$objdump" --nm "$nm" \
    --indirect "$here/../cmake/stack_indirect.txt" --margin 25 \
    --entry board_start:stack --entry "$handler:${stack%%=*}" \
    --limit stack=board_stack_bottom..board_stack_top \
    --limit "$stack" > "$work/out" 2>&1
status=$?
case "$case" in
bound)
    [ "$status" -eq 0 ] || fail "refused: $(cat "$work/out")"
    grep -q -E '^board_start: [0-9]+ bytes: board_start [0-9]+ > ' "$work/out" || fail "no bound of board_start: $(cat "$work/out")"
    grep -q -E "^$handler: [0-9]+ bytes: $handler [0-9]+ > " "$work/out" || fail "no bound of $handler: $(cat "$work/out")"
    echo "ok: $(grep '^stack' "$work/out" | tr '\n' ';')"
    ;;
unlisted_call)
    [ "$status" -ne 0 ] || fail "passed: $(cat "$work/out")"
    grep -q "$handler: the image calls .*Fatal_Error.*raise.*, which the call graph does not" "$work/out" \
        || fail "refused, but not for the call to Fatal_Error::raise: $(cat "$work/out")"
    echo "ok: refused: $(cat "$work/out")"
    ;;
small_figure)
    [ "$status" -eq 0 ] || fail "refused: $(cat "$work/out")"
    frame=$(sed -n -E "s/^$handler: [0-9]+ bytes: $handler ([0-9]+) > .*/\1/p" "$work/out")
    [ -n "$frame" ] && [ "$frame" -gt 16 ] || fail "$handler's frame taken as ${frame:-nothing}: $(cat "$work/out")"
    echo "ok: $handler's frame is its prologue's $frame bytes, not the 16 given"
    ;;
esac
