#!/usr/bin/env bash
# Runs the board's image on QEMU's MPS3 AN524 machine: qemu-an524.sh IMAGE [QEMU OPTION...]
# UART0 (standard output and standard error) is this terminal; Ctrl-A X leaves QEMU. The image's
# exit status comes out as QEMU's through semihosting. QEMU loads the image at its ELF addresses
# and starts the processor from the vector table at 0x10000000.
set -eu
image=$1
shift
# Without QEMU, status 77; with TERVOK_QEMU_TRACE set to a file, QEMU logs there every
# instruction it runs.
source "$(dirname "${BASH_SOURCE[0]}")/../board/qemu.sh"
qemu_board qemu-system-arm qemu-system-arm
exec qemu-system-arm -M mps3-an524 -nographic -nic none \
    -semihosting-config enable=on,target=native -kernel "$image" "${trace[@]}" "$@"
