#!/usr/bin/env bash
# Runs the board's image on QEMU's 32-bit virt machine: qemu-virt.sh IMAGE [QEMU OPTION...]
# The UART (standard output and standard error) is this terminal; Ctrl-A X leaves QEMU. The
# image's exit status comes out as QEMU's through semihosting. The memory is what virt.ld maps;
# the board has no network (nor would QEMU find the ROM of its default network card everywhere).
set -eu
image=$1
shift
# Without QEMU, status 77; with TERVOK_QEMU_TRACE set to a file, QEMU logs there every
# instruction it runs.
source "$(dirname "${BASH_SOURCE[0]}")/../board/qemu.sh"
qemu_board qemu-system-arm qemu-system-arm
exec qemu-system-arm -M virt -cpu cortex-a15 -m 128M -nographic -nic none \
    -semihosting-config enable=on,target=native -kernel "$image" "${trace[@]}" "$@"
