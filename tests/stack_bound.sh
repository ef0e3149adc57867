#!/usr/bin/env bash
# cmake/stack_bound.py on a small program, tests/stack_bound/fixture.cpp, built as the program
# is (optimised, link-time optimisation, libgcc linked in, the figures given at the link):
#   stack_bound.sh CXX OBJDUMP NM CASE
#   bounded          the fixture as it is: a bound, with its deepest path main > walk > leaf > fill > ...
#   recursion        a function that calls itself: refused, naming it
#   large_frame      a 64 KiB local array: the bound exceeds the 16 KiB reserved, refused
#   dynamic_frame    an alloca: a frame of dynamic size, refused, naming the function
#   indirect_call    a call through a pointer the table does not list: refused, naming the caller
set -u
cxx=$1
objdump=$2
nm=$3
case=$4
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/../cmake/stack_bound.py
fail() { echo "FAIL: $*"; exit 1; }
command -v "$cxx" > /dev/null || { echo "skipped: no compiler $cxx"; exit 77; }
"$cxx" --version | grep -q -i 'g++\|gcc' || { echo "skipped: $cxx is not GCC, whose figures the tool reads"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "$case" in
bounded) define= expect= ;;
recursion) define=-DPROBE_RECURSION expect='recursion: walk -> walk' ;;
large_frame) define=-DPROBE_LARGE_FRAME expect='stack main: 16384 bytes reserved, less than its bound' ;;
dynamic_frame) define=-DPROBE_DYNAMIC_FRAME expect='walk: a frame of dynamic' ;;
indirect_call) define=-DPROBE_INDIRECT_CALL expect='walk: an indirect call that .* does not list' ;;
*) echo "unknown case $case"; exit 2 ;;
esac
# shellcheck disable=SC2086 # $define is one flag or none
"$cxx" -std=c++20 -O2 -flto=auto -fno-exceptions -fno-rtti -fstack-protector-strong \
    -fstack-clash-protection $define -c "$here/stack_bound/fixture.cpp" -o "$work/fixture.o" \
    || fail "the fixture does not compile"
"$cxx" -O2 -flto=auto -static-libgcc -fstack-usage -fcallgraph-info=su "$work/fixture.o" -o "$work/fixture" \
    || fail "the fixture does not link"
python3 "$tool" --ci "$work/fixture.ltrans*.ltrans.ci" "$work/fixture.ltrans*.ltrans.su" \
    --image "$work/fixture" --objdump "$objdump" --nm "$nm" --indirect "$here/../cmake/stack_indirect.txt" \
    --library "$here/../cmake/stack_libc.txt" --entry main --limit main=16384 > "$work/out" 2>&1
status=$?
if [ -z "$expect" ]; then
    [ "$status" -eq 0 ] || fail "refused: $(cat "$work/out")"
    grep -q -E '^main: [0-9]+ bytes: main [0-9]+ > walk [0-9]+ > leaf [0-9]+ > fill [0-9]+ > ' "$work/out" \
        || fail "not the deepest path main > walk > leaf > fill > (the C library's or libgcc's): $(cat "$work/out")"
    echo "ok: $(head -n 1 "$work/out")"
else
    [ "$status" -ne 0 ] || fail "passed: $(cat "$work/out")"
    grep -q -E "$expect" "$work/out" || fail "refused, but not for the reason '$expect': $(cat "$work/out")"
    echo "ok: refused: $(cat "$work/out")"
fi
