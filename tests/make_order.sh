#!/usr/bin/env bash
# The make targets in any order: make_order.sh MAKEFILE
# Runs every order of make run, make test and make package on a fresh tree with the Makefile and
# stand-ins for cmake, cpack, the tests' script and the program that record what they are asked:
# run and package configure a new tree without the tests, test configures them, and once it has,
# no later run or package configures them away, so that the tests test runs find are there.
set -u
makefile=$1
command -v make > /dev/null || { echo "make is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# cmake --preset P [-DBUILD_TESTING=X] writes the cache as a configure would: the preset's ON
# unless the command line says otherwise.
cat > "$work/bin/cmake" <<'STUB'
#!/bin/sh
if [ "$1" = --preset ]; then
    testing=ON
    for argument in "$@"; do
        case "$argument" in -DBUILD_TESTING=*) testing=${argument#-DBUILD_TESTING=} ;; esac
    done
    mkdir -p "build/$2"
    echo "BUILD_TESTING:BOOL=$testing" > "build/$2/CMakeCache.txt"
    echo "configure $testing" >> "$LOG"
    printf '#!/bin/sh\necho run >> "$LOG"\n' > "build/$2/tervok"
    chmod +x "build/$2/tervok"
else
    echo "build" >> "$LOG"
fi
STUB
printf '#!/bin/sh\necho cpack >> "$LOG"\n' > "$work/bin/cpack"
chmod +x "$work/bin/cmake" "$work/bin/cpack"
failed=0
for order in "run test package" "run package test" "test run package" "test package run" \
             "package run test" "package test run" "test package test" "run test run test"; do
    tree=$work/tree
    rm -rf "$tree"
    mkdir -p "$tree/tests"
    cp "$makefile" "$tree/Makefile"
    # The tests' script: ctest, which finds tests only in a tree configured with them.
    printf '#!/bin/sh\ngrep -q -x "BUILD_TESTING:BOOL=ON" "$2/CMakeCache.txt" && echo "ctest found tests" >> "$LOG" || echo "ctest found none" >> "$LOG"\n' \
        > "$tree/tests/ctest.sh"
    export LOG=$work/log
    : > "$LOG"
    tested=no
    problems=""
    for target in $order; do
        before=$(wc -l < "$LOG")
        (cd "$tree" && PATH="$work/bin:$PATH" make "$target" > "$work/make.out" 2>&1) \
            || problems+=" make $target failed ($(tail -n 1 "$work/make.out"));"
        configured=$(tail -n +"$((before + 1))" "$LOG" | sed -n 's/^configure //p' | tail -n 1)
        case "$target" in
        test)
            tested=yes
            [ "$configured" = ON ] || problems+=" test configured the tests ${configured:-not at all};"
            tail -n +"$((before + 1))" "$LOG" | grep -q -x 'ctest found tests' \
                || problems+=" test found no tests;" ;;
        *)
            want=OFF
            [ "$tested" = no ] || want=ON
            [ "$configured" = "$want" ] \
                || problems+=" $target configured BUILD_TESTING=${configured:-nothing}, not $want;" ;;
        esac
    done
    if [ -z "$problems" ]; then
        echo "ok: make $order"
    else
        echo "FAIL: make $order:$problems"
        failed=1
    fi
done
exit "$failed"
