/* The floor of the board's pass: the least a bare-metal program does for the image's visible
   work on the same board (QEMU's 32-bit virt machine). It reads the real-time clock (PL031)
   once and the generic timer's counter each tick, writes the progress line " seconds:
   nanoseconds computed...   " and a carriage return to the UART (PL011), and waits in WFI for
   the next deadline on the 50 ms grid (the virtual timer's compare value, its interrupt routed
   through the GICv2 to wake the processor, never taken). No MMU, no stack paint, no clearing,
   no checks: what is left is what a pass cannot do without. The seconds are kept in 32 bits, as
   the real-time clock holds them, and the nanoseconds within one through a factor of the
   counter's frequency computed once (exact where 10^9 is a whole multiple of a tick, as at
   QEMU's 62.5 MHz). bench/board_floor/floor.ld places it; bench/bare_metal_floor measures it
   beside the image. */
#include "line.h"

#include <stdint.h>

#define UART 0x09000000U
#define UART_FLAGS 0x018U
#define UART_CONTROL 0x030U
#define UART_TRANSMIT_FULL (1U << 5U)
#define RTC 0x09010000U
#define GIC_DISTRIBUTOR 0x08000000U
#define GIC_CPU 0x08010000U
#define TIMER_INTERRUPT 27U

static volatile uint32_t* reg(uint32_t address) { return (volatile uint32_t*)address; }

static uint64_t counter(void) {
    uint32_t low;
    uint32_t high;
    __asm__ volatile("isb\n\tmrrc p15, 1, %0, %1, c14" : "=r"(low), "=r"(high)::"memory");
    return ((uint64_t)high << 32U) | low;
}

static void write(const char* from, const char* to) {
    for (; from != to; ++from) {
        while ((*reg(UART + UART_FLAGS) & UART_TRANSMIT_FULL) != 0) {
        }
        *reg(UART) = (uint8_t)*from;
    }
}

void floor_main(void) __attribute__((noreturn));
void floor_main(void) {
    *reg(UART + UART_CONTROL) = (1U << 0U) | (1U << 8U) | (1U << 9U);
    /* The timer's interrupt reaches the processor, which it wakes from WFI. */
    *reg(GIC_DISTRIBUTOR + 0x400U + TIMER_INTERRUPT / 4U * 4U) = 0x80U
                                                                 << (TIMER_INTERRUPT % 4U * 8U);
    *reg(GIC_DISTRIBUTOR + 0x100U) = 1U << TIMER_INTERRUPT;
    *reg(GIC_DISTRIBUTOR) = 1U;
    *reg(GIC_CPU + 0x004U) = 0xF0U;
    *reg(GIC_CPU) = 1U;
    uint32_t frequency;
    __asm__ volatile("mrc p15, 0, %0, c14, c0, 0" : "=r"(frequency));
    uint32_t seconds = *reg(RTC);
    const uint64_t start = counter();
    const uint32_t period = frequency / 20U;
    const uint32_t nanoseconds_whole = 1000000000U / frequency;
    const uint32_t nanoseconds_fraction =
        (uint32_t)(((uint64_t)(1000000000U % frequency) << 32U) / frequency);
    uint64_t second_start = start;
    uint64_t deadline = start;
    __asm__ volatile("mcr p15, 0, %0, c14, c3, 1\n\tisb" ::"r"(1U)); /* the timer on */
    for (;;) {
        const uint64_t now = counter();
        while (now - second_start >= frequency) {
            second_start += frequency;
            ++seconds;
        }
        const uint32_t within = (uint32_t)(now - second_start);
        const uint32_t nanoseconds = within * nanoseconds_whole +
                                     (uint32_t)(((uint64_t)within * nanoseconds_fraction) >> 32U);
        char line[48];
        write(floor_line(line + sizeof line, seconds, nanoseconds), line + sizeof line);
        deadline += period;
        __asm__ volatile("mcrr p15, 3, %0, %1, c14" ::"r"((uint32_t)deadline),
                         "r"((uint32_t)(deadline >> 32U)));
        while (counter() < deadline) {
            __asm__ volatile("dsb\n\twfi" ::: "memory");
        }
    }
}

/* The reset: masked, a stack, then C. */
__asm__(".pushsection .text.reset, \"ax\"\n"
        ".arm\n"
        ".global floor_reset\n"
        "floor_reset:\n"
        "    cpsid aif\n"
        "    ldr sp, =floor_stack_top\n"
        "    ldr r0, =floor_main\n"
        "    bx r0\n"
        "    .ltorg\n"
        ".popsection\n");
