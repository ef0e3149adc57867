#!/usr/bin/env bash
# The walls around a module, as its object file needs them: walls_symbols.sh NM MODULE OBJECT...
# Lists the symbols the module's object takes from outside (nm --undefined-only) and fails
# naming each one the module MODULE (steering or io) may not take: its own container's
# operations, the door to the host, the shared decimal image (steering) and the base types are
# all it may call, besides what the compiler itself calls on (the C library's memory routines,
# the stack protector, a 32-bit target's arithmetic helpers) and, in a build with sanitizers
# (TERVOK_SANITIZED names them), the sanitizers' runtime, the bounds of AddressSanitizer's
# section of global variables and the type information that checks calls with. A module
# that declares a platform function itself, and calls it, passes the include walls but not
# these.
set -u
nm=$1
module=$2
shift 2
case "$module" in
steering) own='TervokMain_MODIMPL_Container::[a-z_]+\(|Decimal_Image::[a-z_]+\(' ;;
io) own='TervokIF_MODIMPL_Container::[a-z_]+\(' ;;
*) echo "unknown module $module"; exit 2 ;;
esac
runtime=""
if [ -n "${TERVOK_SANITIZED:-}" ]; then
    runtime='|__(asan|ubsan|sanitizer|tsan)_.*|__(start|stop)_asan_globals|vtable for __cxxabiv1::[a-z_]+'
fi
allowed="^(($own|Module_Host::[a-z_]+\(|ECOA::[a-z_0-9]+\().*|mem(cpy|move|set|cmp)|strlen|__stack_chk_(fail|guard)|_GLOBAL_OFFSET_TABLE_|__aeabi_[a-z0-9]+|__(u?div|u?mod)[sdt]i3$runtime)\$"
forbidden=0
for object in "$@"; do
    symbols=$("$nm" --undefined-only --demangle "$object" 2> "$object.nm-errors") \
        || { cat "$object.nm-errors"; echo "FAIL: $nm cannot read $object"; exit 1; }
    rm -f "$object.nm-errors"
    while read -r symbol; do
        [ -n "$symbol" ] || continue
        if ! [[ $symbol =~ $allowed ]]; then
            echo "FAIL: the $module module needs $symbol"
            forbidden=1
        fi
    done < <(echo "$symbols" | sed -E 's/^ *[Uwv] +//') # undefined, weak or weak object
done
[ "$forbidden" -eq 0 ] || exit 1
echo "ok: the $module module needs only what it may call"
