#!/usr/bin/env bash
# That a list of commands fails when any one of its commands fails, and runs nothing after it:
# each_command_decides.sh FILE FIRST_LINE [RUNNER...]
# Reads from FILE the list that follows the line FIRST_LINE (as `bash -c '` opens it), up to the
# line that ends in its closing quote. Runs it as `RUNNER bash -c LIST` (or plain `bash -c LIST`)
# with every command that is not a shell builtin (make, cmake, ctest, ...) stood in for by a stub
# that says it ran and succeeds; then once for each of those commands with that one failing.
# Each of these runs must end with a failing status, and with that command the last that ran: a
# failure that the list goes on after (the first command of an `a && b` under `set -e`, a list
# without `set -e`) fails here, naming the command, and so does a list with a pipeline.
set -u
file=$1
first_line=$2
shift 2
runner=("$@")
list=$(awk -v first="$first_line" '
    taking { print; if ($0 ~ /'\''[ \t]*$/) exit }
    $0 == first { taking = 1 }' "$file")
[ -n "$list" ] || { echo "FAIL: no list after the line $first_line in $file"; exit 1; }
list=${list%\'*}

# A pipeline's commands run side by side, and under `set -e` alone the status of all but its last
# is lost: the list must have none (what stands in double quotes aside).
unquoted=$(printf '%s\n' "$list" | sed -E 's/"[^"]*"//g')
if printf '%s\n' "$unquoted" | sed 's/||//g' | grep -q '|'; then
    echo "FAIL: the list has a pipeline, whose first commands' failure set -e does not see:"
    printf '%s\n' "$unquoted" | sed 's/||//g' | grep '|'
    exit 1
fi

# The commands the list names: the first word of each command of each line.
names=()
while read -r name; do
    [ -n "$name" ] || continue
    [[ $name == *=* ]] && continue
    case "$(type -t "$name")" in builtin | keyword) continue ;; esac
    [[ " ${names[*]} " == *" $name "* ]] || names+=("$name")
done < <(printf '%s\n' "$unquoted" | sed -E 's/(&&|\|\||;)/\n/g' | awk '{ print $1 }')
[ ${#names[@]} -gt 0 ] || { echo "FAIL: the list names no command"; exit 1; }

# Run with the stubs: the count of the command that fails (0: none).
run() {
    local prelude
    prelude='stubs=$(mktemp -d)
echo 0 > "$stubs/count"
for name in '"${names[*]}"'; do
    printf "%s\n" "#!/bin/sh" "n=\$((\$(cat $stubs/count) + 1))" "echo \$n > $stubs/count" \
        "echo \"stubbed command \$n: $name \$*\"" "[ \$n -ne '"$1"' ] || exit 1" > "$stubs/$name"
    chmod +x "$stubs/$name"
done
PATH=$stubs:$PATH
'
    "${runner[@]}" bash -c "$prelude$list" 2>&1
}

output=$(run 0)
status=$?
ran=$(printf '%s\n' "$output" | grep -c '^stubbed command ')
if [ "$status" -ne 0 ] || [ "$ran" -eq 0 ]; then
    printf '%s\n' "$output"
    echo "FAIL: with every command passing, the list ended with status $status after $ran commands"
    exit 1
fi
failed=0
for ((failing = 1; failing <= ran; failing++)); do
    output=$(run "$failing")
    status=$?
    command=$(printf '%s\n' "$output" | sed -n "s/^stubbed command $failing: //p")
    last=$(printf '%s\n' "$output" | sed -n 's/^stubbed command \([0-9]*\):.*/\1/p' | tail -1)
    if [ "$status" -eq 0 ]; then
        echo "FAIL: the list passed although command $failing failed: $command"
        failed=1
    elif [ "$last" != "$failing" ]; then
        echo "FAIL: the list went on after command $failing failed ($command), to command $last"
        failed=1
    else
        echo "ok: command $failing failing ends the list with status $status: $command"
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "ok: each of the list's $ran commands decides its status"
