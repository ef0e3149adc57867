#!/usr/bin/env bash
# The walls around a module: walls.sh COMPILER SOURCE_ROOT MODULE FILE [COMPILER FLAGS...]
# Lists every header FILE reaches, by any include, with the compiler's -MM, and fails naming each
# one the module MODULE (steering or io) may not reach: a module sees its own folder, the base
# types, its own container's header with the service operations it includes, the door to the
# host and the shared decimal image, nothing else.
set -u
compiler=$1
root=$2
module=$3
file=$4
shift 4
case "$module" in
steering) own='4-ComponentImplementations/Tervok/TervokMain_MODIMPL/[^/]+\.hpp|platform/src/TervokMain_MODIMPL_Container\.hpp' ;;
io) own='4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/[^/]+\.hpp|platform/src/TervokIF_MODIMPL_Container\.hpp' ;;
*) echo "unknown module $module"; exit 2 ;;
esac
allowed="^($own|output/include/[^/]+\.hpp|platform/src/(Container_Service_Operations|Module_Host|Source_Location|Decimal_Image)\.hpp)\$"

headers=$("$compiler" -std=c++20 -MM -MT x "-I$root" "$@" "$file") || { echo "FAIL: $file does not preprocess"; exit 1; }
forbidden=0
for header in $(echo "$headers" | tr -d '\\' | tr ' ' '\n' | grep '\.hpp$'); do
    relative=$(realpath --relative-to="$root" "$header")
    if ! [[ $relative =~ $allowed ]]; then
        echo "FAIL: the $module module reaches $relative"
        forbidden=1
    fi
done
[ "$forbidden" -eq 0 ] || exit 1
echo "ok: $(basename "$file") reaches only what the $module module may"
