#!/usr/bin/env bash
# The coverage run and its gate: coverage.sh SOURCE_DIR BUILD_DIR [CTEST ARGS...]
# BUILD_DIR is the coverage preset's build (make coverage builds it). Runs every suite that runs
# the system's code (labels unit and end_to_end) with each process's profile in
# BUILD_DIR/profiles (LLVM_PROFILE_FILE, %p the process), merges them, writes the HTML report
# to BUILD_DIR/html, prints the summary per file and fails, naming each miss, below 100 % of the
# lines, branches and MC/DC conditions of the system's code (tests/coverage/gate.py) less what
# tests/coverage/unreachable.txt excuses. TERVOK_COVERAGE_EXCLUSIONS names another exclusion
# file (the gate's probe uses it).
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
shift 2
exclusions=${TERVOK_COVERAGE_EXCLUSIONS:-$source_dir/tests/coverage/unreachable.txt}
profiles=$build/profiles
for tool in llvm-profdata-19 llvm-cov-19 python3; do
    command -v "$tool" > /dev/null || {
        echo "coverage: $tool is missing (apt-get install llvm-19 python3)" >&2
        exit 1
    }
done

# A fresh folder each run, which the end-to-end cases' unprivileged user may write too.
rm -rf "$profiles"
mkdir -p "$profiles"
chmod 1777 "$profiles"
cd "$source_dir"
bash tests/ctest.sh coverage "$build" "$@"

# A process killed by a signal, or replaced by exec, never wrote its mapped file: its profile
# is all zeros (the end-to-end cases end the program with kill). Those are left out, and
# counted; every other file must be a profile.
written=()
unwritten=0
for file in "$profiles"/*; do
    if [ "$(od -A n -t x1 -N 8 "$file" | tr -d ' \n')" = 8172666f72706cff ]; then
        written+=("$file")
    elif [ -z "$(tr -d '\0' < "$file" | head -c 1)" ]; then
        unwritten=$((unwritten + 1))
    else
        echo "coverage: $file is neither a profile nor unwritten" >&2
        exit 1
    fi
done
[ ${#written[@]} -gt 0 ] || { echo "coverage: no process wrote a profile" >&2; exit 1; }
echo "Profiles: ${#written[@]} processes, and $unwritten ended by a signal or an exec without one."
printf '%s\n' "${written[@]}" > "$build/profiles.list"
llvm-profdata-19 merge -sparse -f "$build/profiles.list" -o "$build/coverage.profdata"

# Every program of the build that carries coverage data and of which a process wrote a profile
# (a profile names its program's build ID). A program none of whose processes wrote one, as the
# launcher that execs the program at once, would only make its functions look mismatched (llvm-cov
# then warns of them; what it still warns of are the empty records of inline functions that a
# program does not use, hash 0).
for file in "${written[@]}"; do
    llvm-profdata-19 show --binary-ids "$file" | sed -n '/^Binary IDs:/,$p' | sed 1d
done | sort -u > "$build/profiled.ids"
programs=()
while IFS= read -r file; do
    # All of each output read (no grep -q): a reader cut off would fail the pipeline.
    if llvm-readelf-19 -S "$file" 2> /dev/null | grep __llvm_covmap > /dev/null \
        && llvm-readelf-19 -n "$file" | sed -n 's/^ *Build ID: //p' | grep -x -F -f "$build/profiled.ids" > /dev/null; then
        programs+=("$file")
    fi
done < <(find "$build" -path "$build/CMakeFiles" -prune -o -type f -perm -u+x -print | sort)
[ ${#programs[@]} -gt 0 ] || { echo "coverage: no profiled program with coverage data in $build" >&2; exit 1; }
objects=("${programs[0]}")
for program in "${programs[@]:1}"; do
    objects+=(-object "$program")
done

# The system's code only: not the tests, not the boards' hosts, not the system's headers.
not_system='^(tests/|platform/host/(bare_metal|armv7a|board|riscv_virt)/|/)'
cov=(-instr-profile "$build/coverage.profdata" "${objects[@]}" -ignore-filename-regex="$not_system")
rm -rf "$build/html"
llvm-cov-19 show -format=html -show-mcdc -show-branches=count -show-line-counts-or-regions \
    -output-dir "$build/html" "${cov[@]}" 2> "$build/llvm-cov.log"
llvm-cov-19 export -format=text "${cov[@]}" > "$build/coverage.json" 2>> "$build/llvm-cov.log"
llvm-cov-19 export -format=lcov "${cov[@]}" > "$build/coverage.lcov" 2>> "$build/llvm-cov.log"
echo "HTML report: $build/html/index.html"
python3 tests/coverage/gate.py "$source_dir" "$build/coverage.json" "$build/coverage.lcov" "$exclusions"
