#!/usr/bin/env bash
# Runs a test program under valgrind's memcheck: under_valgrind.sh PROGRAM [ARGS...]. Valgrind
# runs a copy without debug information, which valgrind 3.19 cannot read from every compiler's
# runtime (Clang 19's profile runtime carries DWARF 5 forms it gives up on); the code, and any
# coverage data, are the program's. Skipped (77) without valgrind.
set -euo pipefail
program=$1
shift
command -v valgrind > /dev/null || { echo "skipped: valgrind is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
objcopy --strip-debug "$program" "$work/$(basename "$program")"
status=0
valgrind -q --error-exitcode=1 "$work/$(basename "$program")" "$@" || status=$?
exit "$status"
