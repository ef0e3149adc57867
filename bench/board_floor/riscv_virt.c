/* The floor of the RISC-V board's pass: the least a bare-metal program does for the image's
   visible work on the same board (QEMU's riscv64 virt machine, in machine mode). It reads the
   real-time clock (Goldfish, 64-bit nanoseconds) once and the CLINT's counter (mtime) each tick,
   writes the progress line " seconds: nanoseconds computed...   " and a carriage return to the
   UART (NS16550A), and waits in WFI for the next deadline on the 50 ms grid (mtimecmp, its
   interrupt enabled in mie to wake the processor, never taken: mstatus.MIE stays clear). No stack
   guard, no clearing, no checks: what is left is what a pass cannot do without. The counter's
   frequency is the device tree's 10 MHz, a constant here as in the image's linker script, and
   a tick a whole 100 ns. bench/board_floor/riscv_virt.ld places it; bench/bare_metal_floor
   measures it beside the image. */
#include "line.h"

#include <stdint.h>

#define UART 0x10000000U
#define UART_LINE_CONTROL 3U
#define UART_LINE_STATUS 5U
#define UART_TRANSMIT_EMPTY (1U << 5U)
#define RTC 0x00101000U
#define MTIMECMP 0x02004000U
#define MTIME 0x0200BFF8U
#define FREQUENCY 10000000U
#define NANOSECONDS_PER_SECOND 1000000000U
#define NANOSECONDS_PER_TICK (NANOSECONDS_PER_SECOND / FREQUENCY)

static volatile uint8_t* uart(uintptr_t offset) { return (volatile uint8_t*)(UART + offset); }
static volatile uint32_t* word(uintptr_t address) { return (volatile uint32_t*)address; }
static volatile uint64_t* double_word(uintptr_t address) { return (volatile uint64_t*)address; }

static void write(const char* from, const char* to) {
    for (; from != to; ++from) {
        while ((*uart(UART_LINE_STATUS) & UART_TRANSMIT_EMPTY) == 0) {
        }
        *uart(0) = (uint8_t)*from;
    }
}

void floor_main(void) __attribute__((noreturn));
void floor_main(void) {
    *uart(UART_LINE_CONTROL) = 0x03U; /* 8 data bits, no parity, 1 stop bit */
    *double_word(MTIMECMP) = UINT64_MAX;
    __asm__ volatile("csrs mie, %0" ::"r"(1U << 7U)); /* the timer's interrupt wakes WFI */
    const uint32_t low = *word(RTC);                  /* read first: it latches the high word */
    const uint32_t high = *word(RTC + 4U);
    const uint64_t real_time = ((uint64_t)high << 32U) | low;
    uint64_t seconds = real_time / NANOSECONDS_PER_SECOND;
    const uint64_t start = *double_word(MTIME);
    /* The nanoseconds since the start of the second the clock was read in, at tick start. */
    const uint64_t offset = real_time % NANOSECONDS_PER_SECOND - (start * NANOSECONDS_PER_TICK);
    uint64_t second_start = 0; /* in nanoseconds since that second's start */
    uint64_t deadline = start;
    for (;;) {
        const uint64_t since = *double_word(MTIME) * NANOSECONDS_PER_TICK + offset;
        while (since - second_start >= NANOSECONDS_PER_SECOND) {
            second_start += NANOSECONDS_PER_SECOND;
            ++seconds;
        }
        char line[48];
        write(floor_line(line + sizeof line, seconds, since - second_start), line + sizeof line);
        deadline += FREQUENCY / 20U;
        *double_word(MTIMECMP) = deadline;
        while (*double_word(MTIME) < deadline) {
            __asm__ volatile("wfi" ::: "memory");
        }
    }
}

/* The reset: interrupts masked, a stack, then C. */
__asm__(".pushsection .text.reset, \"ax\"\n"
        ".global floor_reset\n"
        "floor_reset:\n"
        "    csrw mie, zero\n"
        "    csrci mstatus, 8\n"
        "    la sp, floor_stack_top\n"
        "    tail floor_main\n"
        ".popsection\n");
