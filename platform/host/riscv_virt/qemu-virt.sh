#!/usr/bin/env bash
# Runs the RISC-V board's image on QEMU's riscv64 virt machine: qemu-virt.sh IMAGE [QEMU OPTION...]
# The UART (standard output and standard error) is this terminal; Ctrl-A X leaves QEMU. The
# image's exit status comes out as QEMU's through the board's test device. No firmware: QEMU
# loads the image at its ELF addresses and starts it in machine mode at the start of RAM.
set -eu
image=$1
shift
if ! command -v qemu-system-riscv64 > /dev/null; then
    echo "qemu-system-riscv64 is needed to run the RISC-V board's image: apt-get install" \
        "qemu-system-riscv (Debian 12: qemu-system-misc)" >&2
    exit 77
fi
# With TERVOK_QEMU_TRACE set to a file, QEMU logs there every instruction it runs, one a
# translation block (-singlestep until QEMU 8.0, the accelerator's one-insn-per-tb after).
trace=()
if [ -n "${TERVOK_QEMU_TRACE:-}" ]; then
    read -r major minor < <(qemu-system-riscv64 --version | sed -n 's/.*version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
    if [ "${major:-0}" -gt 8 ] || { [ "${major:-0}" -eq 8 ] && [ "${minor:-0}" -ge 1 ]; }; then
        trace=(-accel tcg,one-insn-per-tb=on)
    else
        trace=(-singlestep)
    fi
    trace+=(-d exec,nochain -D "$TERVOK_QEMU_TRACE")
fi
exec qemu-system-riscv64 -M virt -m 128M -smp 1 -nographic -nic none -bios none \
    -kernel "$image" "${trace[@]}" "$@"
