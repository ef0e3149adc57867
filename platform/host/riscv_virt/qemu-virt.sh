#!/usr/bin/env bash
# Runs the RISC-V board's image on QEMU's riscv64 virt machine: qemu-virt.sh IMAGE [QEMU OPTION...]
# The UART (standard output and standard error) is this terminal; Ctrl-A X leaves QEMU. The
# image's exit status comes out as QEMU's through the board's test device. No firmware: QEMU
# loads the image at its ELF addresses and starts it in machine mode at the start of RAM.
set -eu
image=$1
shift
# Without QEMU, status 77; with TERVOK_QEMU_TRACE set to a file, QEMU logs there every
# instruction it runs.
source "$(dirname "${BASH_SOURCE[0]}")/../board/qemu.sh"
qemu_board qemu-system-riscv64 "qemu-system-riscv (Debian 12: qemu-system-misc)"
exec qemu-system-riscv64 -M virt -m 128M -smp 1 -nographic -nic none -bios none \
    -kernel "$image" "${trace[@]}" "$@"
