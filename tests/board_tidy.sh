#!/usr/bin/env bash
# clang-tidy on a board's host, with the board's own flags:
#   board_tidy.sh PRESET CLANG_TIDY SOURCES...   (SOURCES: git pathspecs, such as 'platform/host/rv64/*.cpp')
# Configures PRESET into build/tidy-PRESET for its compilation database. The board's compiler is
# GCC, so clang-tidy is given the include folders that picolibc's specs give that compiler with
# the board's flags (without GCC's own built-in headers, for Clang's), and told to let the specs
# option go unused. The root's checks apply, less these, with the reason:
# - hicpp-no-assembler: the processors' timers, memory maps, traps and semihosting are reached by
#   coprocessor and system instructions; there is no call for them.
# - cppcoreguidelines-pro-bounds-array-to-pointer-decay and its alias hicpp-no-array-decay: the
#   board's devices, sections and stack are symbols of the linker script, arrays of unknown
#   bound whose address is the point.
# Fails when clang-tidy reports anything, or when there is nothing to check.
set -euo pipefail
preset=$1
tidy=$2
shift 2
build=build/tidy-$preset
cmake --preset "$preset" -B "$build" -DBUILD_TESTING=OFF > /dev/null
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
cxx=$(cache TERVOK_BOARD_CXX)
read -r -a flags <<< "$(cache CMAKE_CXX_FLAGS)"
[ -n "$cxx" ] || { echo "FAIL: $preset's configuration names no board compiler"; exit 1; }
headers=$("$cxx" "${flags[@]}" -std=c++20 -E -v -x c++ /dev/null 2>&1 > /dev/null \
    | sed -n '/^#include <...> search starts here:$/,/^End of search list.$/s/^ //p' \
    | grep -v '/lib/gcc/[^/]*/[^/]*/include$') \
    || { echo "FAIL: $cxx reports no include folders for ${flags[*]}"; exit 1; }
arguments=(--quiet --extra-arg=-Wno-unused-command-line-argument --extra-arg=-nostdlibinc
    --checks=-hicpp-no-assembler,-cppcoreguidelines-pro-bounds-array-to-pointer-decay,-hicpp-no-array-decay)
for dir in $headers; do arguments+=("--extra-arg=-isystem$dir"); done
mapfile -t sources < <(git ls-files "$@")
[ ${#sources[@]} -gt 0 ] || { echo "FAIL: no source matches $*"; exit 1; }
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 1 "$tidy" -p "$build" "${arguments[@]}"
echo "clang-tidy: ${#sources[@]} sources of the $preset board's host, no finding"
