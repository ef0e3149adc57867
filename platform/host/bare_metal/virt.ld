/* The board: QEMU's 32-bit virt machine (qemu-system-arm -M virt -cpu cortex-a15). Every address
   the image depends on is here, and the sizes of its static storage and stack; a port to another
   board with the same devices changes this file alone. */
ENTRY(board_reset)

/* RAM starts at 0x40000000. Its first megabyte is left unmapped, as a guard below the stack
   (and where QEMU may put its device tree). */
MEMORY {
    RAM (rwx) : ORIGIN = 0x40100000, LENGTH = 127M
}
board_ram_start = ORIGIN(RAM);
board_ram_end = ORIGIN(RAM) + LENGTH(RAM);

board_uart = 0x09000000;              /* PL011 */
board_rtc = 0x09010000;               /* PL031 */
board_gic_distributor = 0x08000000;   /* GICv2 */
board_gic_cpu_interface = 0x08010000;
board_timer_interrupt = 27;           /* the generic timer's virtual timer, a private interrupt */

/* The stacks, each at least its computed worst case with 25% to spare: the build fails otherwise
   (cmake/stack_bound.py, after the link; docs/evidence-stack.md). Together they fill the 16 KB
   below the translation table. */
STACK_SIZE = 14K;           /* the loop's stack, growing down towards the guard */
EXCEPTION_STACK_SIZE = 2K;  /* what a processor exception reports with */

SECTIONS {
    .stack (NOLOAD) : ALIGN(8) {
        board_stack_bottom = .;
        . += STACK_SIZE;
        board_stack_top = .;
        . += EXCEPTION_STACK_SIZE;
        board_exception_stack_top = .;
    } > RAM
    /* Right after the stacks, which end on its 16 KB alignment. */
    .translation_table (NOLOAD) : ALIGN(16K) { *(.translation_table) } > RAM
    .text : ALIGN(32) {
        KEEP(*(.vectors))
        *(.text .text.*)
    } > RAM
    .rodata : { *(.rodata .rodata.*) } > RAM
    .ARM.exidx : { *(.ARM.exidx .ARM.exidx.*) } > RAM
    .init_array : {
        board_init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        board_init_array_end = .;
    } > RAM
    .data : { *(.data .data.*) } > RAM
    .bss (NOLOAD) : ALIGN(4) {
        board_bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        board_bss_end = .;
    } > RAM
}
