#!/usr/bin/env bash
# A probe the build must refuse: refused.sh PATTERN COMMAND...
# Passes only when COMMAND fails (a status other than 0) and says why in a line that matches the
# extended regular expression PATTERN: a check that printed its refusal and then passed, or
# failed for another reason, fails here.
set -u
pattern=$1
shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
[ "$status" -ne 0 ] || { echo "FAIL: the probe was not refused (status 0)"; exit 1; }
printf '%s\n' "$output" | grep -q -E -- "$pattern" \
    || { echo "FAIL: refused (status $status), but not for the reason /$pattern/"; exit 1; }
echo "ok: refused (status $status) for the reason expected"
