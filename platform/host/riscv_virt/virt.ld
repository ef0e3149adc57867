/* The RISC-V board: QEMU's riscv64 virt machine (qemu-system-riscv64 -M virt -bios none), in
   machine mode. Every address the image depends on is here, the counter's frequency and the
   sizes of its stacks; a port to another board with the same devices changes this file alone. */
ENTRY(board_reset)

/* RAM starts at 0x80000000, where QEMU's reset jumps with -bios none. QEMU puts its device tree
   at the top of RAM, above what the image takes. */
MEMORY {
    RAM (rwx) : ORIGIN = 0x80000000, LENGTH = 16M
}

/* NS16550A, byte registers; provided, so that a test image can put it elsewhere with --defsym
   (tests/riscv_virt: one whose UART is RAM that reads 0, never ready) */
PROVIDE(board_uart = 0x10000000);
board_rtc = 0x00101000;             /* Goldfish real-time clock: nanoseconds, 64 bits */
board_test_device = 0x00100000;     /* SiFive test device: ends QEMU with a status */
board_mtimecmp = 0x02004000;        /* the CLINT's compare register of hart 0, 64 bits */
board_mtime = 0x0200BFF8;           /* the CLINT's counter, 64 bits */
board_timer_frequency = 10000000;   /* the counter's ticks per second (the device tree's
                                       timebase-frequency): its address is the number */

/* The stacks. Below the loop's stack, a guard of 4 KB that no access may touch (a locked PMP
   entry, set at reset): a stack that runs past its size faults there, and the trap is reported
   from a stack of its own. */
STACK_SIZE = 14K;       /* the loop's stack, growing down towards the guard */
TRAP_STACK_SIZE = 2K;   /* what a trap reports with */

SECTIONS {
    .text : {
        KEEP(*(.text.reset))
        *(.text .text.*)
    } > RAM
    .rodata : { *(.rodata .rodata.* .srodata .srodata.*) } > RAM
    .init_array : {
        board_init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        board_init_array_end = .;
    } > RAM
    .data : { *(.data .data.* .sdata .sdata.*) } > RAM
    .bss (NOLOAD) : ALIGN(8) {
        board_bss_start = .;
        *(.sbss .sbss.* .bss .bss.* COMMON)
        . = ALIGN(8);
        board_bss_end = .;
    } > RAM
    .stack (NOLOAD) : ALIGN(4K) {
        board_stack_guard = .;
        . += 4K;
        board_stack_bottom = .;
        . += STACK_SIZE;
        board_stack_top = .;
        . += TRAP_STACK_SIZE;
        board_trap_stack_top = .;
    } > RAM
}
