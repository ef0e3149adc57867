/* The floor program on QEMU's mps3-an524 board: its code where the image's is, from the vector
   table the processor reads at reset, and its static storage (set by its code, none loaded) and
   stack in the SRAM. */
ENTRY(floor_reset)
MEMORY {
    CODE (rx) : ORIGIN = 0x10000000, LENGTH = 512K
    RAM (rw) : ORIGIN = 0x30000000, LENGTH = 128K
}
SECTIONS {
    .text : { KEEP(*(.vectors)) KEEP(*(.text.reset)) *(.text .text.*) } > CODE
    .rodata : { *(.rodata .rodata.*) } > CODE
    .bss (NOLOAD) : { *(.bss .bss.* COMMON) } > RAM
    .stack (NOLOAD) : ALIGN(8) { . += 1K; floor_stack_top = .; } > RAM
}
