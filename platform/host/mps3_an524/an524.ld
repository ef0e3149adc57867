/* The board: QEMU's MPS3 AN524 (qemu-system-arm -M mps3-an524), a Cortex-M33 in the secure state
   it starts in. Every address the image depends on is here, the timers' frequency and the sizes
   of its stacks; a port to another board with the same devices changes this file alone. The
   addresses are the secure aliases (bit 28 set), as QEMU 7.2's memory tree shows them. */
ENTRY(board_reset)

/* The FPGA's block RAM holds the code, where the processor's secure vector table is at reset
   (VTOR_S 0x10000000); the SSE-200's four banks of SRAM, one after another, the rest. */
MEMORY {
    CODE (rx) : ORIGIN = 0x10000000, LENGTH = 512K
    RAM (rw) : ORIGIN = 0x30000000, LENGTH = 128K
}

board_uart = 0x51303000;             /* UART0, a CMSDK APB UART: QEMU's first -serial */
board_rtc = 0x5130B000;              /* PL031 */
board_counter_timer = 0x50000000;    /* the SSE-200's TIMER0, a CMSDK APB timer */
board_alarm_timer = 0x50002000;      /* its dual timer, the first of the two */
board_alarm_interrupt = 5;           /* the dual timer's interrupt */
board_counter_frequency = 32000000;  /* the timers' ticks per second: its address is the number */
/* The counter's reload value: a period of 2^32 ticks. A test image gives a shorter one, so that
   the count's wraps come every few milliseconds. */
PROVIDE(board_counter_reload = 0xFFFFFFFF);
board_system_control = 0xE000ED00;   /* the system control block */
board_nvic = 0xE000E100;             /* the interrupt controller's enable and pending bits */

/* The stacks, each at least its computed worst case with 25% to spare: the build fails otherwise
   (cmake/stack_bound.py, after the link). The loop's stack has its limit (MSPLIM) at its bottom,
   set at reset; below it, the exception stack that a fault's report moves to, with its own. */
STACK_SIZE = 4K;            /* the loop's stack */
EXCEPTION_STACK_SIZE = 2K;  /* what a fault reports with */

SECTIONS {
    .text : {
        KEEP(*(.vectors))
        *(.text.board_reset)
        *(.text .text.*)
    } > CODE
    .rodata : { *(.rodata .rodata.*) } > CODE
    .ARM.exidx : { *(.ARM.exidx .ARM.exidx.*) } > CODE
    .init_array : {
        board_init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        board_init_array_end = .;
    } > CODE
    .stack (NOLOAD) : ALIGN(8) {
        board_exception_stack_bottom = .;
        . += EXCEPTION_STACK_SIZE;
        board_exception_stack_top = .;
        board_stack_bottom = .;
        . += STACK_SIZE;
        board_stack_top = .;
    } > RAM
    /* Copied from the code's memory at reset. */
    .data : ALIGN(4) {
        board_data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        board_data_end = .;
    } > RAM AT > CODE
    board_data_load = LOADADDR(.data);
    .bss (NOLOAD) : ALIGN(4) {
        board_bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        board_bss_end = .;
    } > RAM
}
