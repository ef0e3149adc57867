/* The RISC-V floor program on QEMU's riscv64 virt board: its code and stack in RAM where the
   image's are. */
ENTRY(floor_reset)
MEMORY {
    RAM (rwx) : ORIGIN = 0x80000000, LENGTH = 1M
}
SECTIONS {
    .text : { KEEP(*(.text.reset)) *(.text .text.*) } > RAM
    .rodata : { *(.rodata .rodata.* .srodata .srodata.*) } > RAM
    .data : { *(.data .data.* .sdata .sdata.*) } > RAM
    .bss (NOLOAD) : { *(.sbss .sbss.* .bss .bss.* COMMON) } > RAM
    .stack (NOLOAD) : ALIGN(16) { . += 1K; floor_stack_top = .; } > RAM
}
