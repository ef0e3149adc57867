#!/usr/bin/env bash
# Runs the board's image on QEMU's MPS3 AN524 machine: qemu-an524.sh IMAGE [QEMU OPTION...]
# UART0 (standard output and standard error) is this terminal; Ctrl-A X leaves QEMU. The image's
# exit status comes out as QEMU's through semihosting. QEMU loads the image at its ELF addresses
# and starts the processor from the vector table at 0x10000000.
set -eu
image=$1
shift
if ! command -v qemu-system-arm > /dev/null; then
    echo "qemu-system-arm is needed to run the board's image: apt-get install qemu-system-arm" >&2
    exit 77
fi
# With TERVOK_QEMU_TRACE set to a file, QEMU logs there every instruction it runs.
source "$(dirname "${BASH_SOURCE[0]}")/../board/qemu-trace.sh"
qemu_trace qemu-system-arm
exec qemu-system-arm -M mps3-an524 -nographic -nic none \
    -semihosting-config enable=on,target=native -kernel "$image" "${trace[@]}" "$@"
