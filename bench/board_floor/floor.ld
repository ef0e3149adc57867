/* The floor program on QEMU's 32-bit virt board: its code and stack in RAM where the image's are. */
ENTRY(floor_reset)
MEMORY {
    RAM (rwx) : ORIGIN = 0x40100000, LENGTH = 1M
}
SECTIONS {
    .text : { KEEP(*(.text.reset)) *(.text .text.*) } > RAM
    .rodata : { *(.rodata .rodata.*) } > RAM
    .data : { *(.data .data.*) } > RAM
    .bss (NOLOAD) : { *(.bss .bss.* COMMON) } > RAM
    .stack (NOLOAD) : ALIGN(8) { . += 1K; floor_stack_top = .; } > RAM
}
