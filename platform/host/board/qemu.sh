# Sourced by the boards' QEMU scripts (platform/host/bare_metal/qemu-virt.sh,
# platform/host/mps3_an524/qemu-an524.sh, platform/host/riscv_virt/qemu-virt.sh):
#   qemu_board EMULATOR PACKAGES  ends the script with status 77 where EMULATOR (qemu-system-arm,
#                                 qemu-system-riscv64) is not installed, naming the PACKAGES that
#                                 bring it; else sets the array trace to the options that, with
#                                 TERVOK_QEMU_TRACE set to a file, make EMULATOR log there every
#                                 instruction it runs, one a translation block (-singlestep until
#                                 QEMU 8.0, the accelerator's one-insn-per-tb after), or to none
qemu_board() {
    local major minor
    if ! command -v "$1" > /dev/null; then
        echo "$1 is needed to run the board's image: apt-get install $2" >&2
        exit 77
    fi
    trace=()
    [ -n "${TERVOK_QEMU_TRACE:-}" ] || return 0
    read -r major minor < <("$1" --version | sed -n 's/.*version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
    if [ "${major:-0}" -gt 8 ] || { [ "${major:-0}" -eq 8 ] && [ "${minor:-0}" -ge 1 ]; }; then
        trace=(-accel tcg,one-insn-per-tb=on)
    else
        trace=(-singlestep)
    fi
    trace+=(-d exec,nochain -D "$TERVOK_QEMU_TRACE")
}
