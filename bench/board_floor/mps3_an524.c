/* The floor of the Cortex-M33 board's pass: the least a bare-metal program does for the image's
   visible work on the same board (QEMU's mps3-an524). It reads the real-time clock (PL031) once
   and the counter (the SSE-200's TIMER0, its 32-bit value extended by comparing each read with
   the last) each tick, writes the progress line " seconds: nanoseconds computed...   " and a
   carriage return to UART0, and waits in WFI for the next deadline on the 50 ms grid (the dual
   timer's one-shot interrupt, pending and masked by PRIMASK, never taken). No fault handlers,
   no stack limit, no clearing, no checks: what is left is what a pass cannot do without. The
   seconds are kept in 32 bits, as the real-time clock holds them, and the nanoseconds within one
   through a factor of the counter's frequency computed once. bench/board_floor/mps3_an524.ld
   places it; bench/bare_metal_floor measures it beside the image. */
#include "line.h"

#include <stdint.h>

#define UART 0x51303000U
#define UART_STATE 0x004U
#define UART_CONTROL 0x008U
#define UART_TRANSMIT_FULL (1U << 0U)
#define RTC 0x5130B000U
#define COUNTER 0x50000000U
#define ALARM 0x50002000U
#define ALARM_INTERRUPT 5U
#define NVIC 0xE000E100U
#define FREQUENCY 32000000U

static volatile uint32_t* reg(uint32_t address) { return (volatile uint32_t*)address; }

static uint64_t period_start;
static uint32_t last;

static uint64_t counter(void) {
    const uint32_t value = *reg(COUNTER + 0x004U);
    if (value > last) {
        period_start += 1ULL << 32U;
    }
    last = value;
    return period_start + (0xFFFFFFFFU - value);
}

static void write(const char* from, const char* to) {
    for (; from != to; ++from) {
        while ((*reg(UART + UART_STATE) & UART_TRANSMIT_FULL) != 0) {
        }
        *reg(UART) = (uint8_t)*from;
    }
}

void floor_main(void) __attribute__((noreturn));
void floor_main(void) {
    *reg(UART + UART_CONTROL) = 1U;
    *reg(NVIC) = 1U << ALARM_INTERRUPT; /* the alarm's interrupt wakes the processor from WFI */
    period_start = 0;
    last = 0xFFFFFFFFU;
    *reg(COUNTER + 0x008U) = 0xFFFFFFFFU;
    *reg(COUNTER + 0x004U) = 0xFFFFFFFFU;
    *reg(COUNTER) = 1U;
    uint32_t seconds = *reg(RTC);
    const uint64_t start = counter();
    const uint32_t period = FREQUENCY / 20U;
    const uint32_t nanoseconds_whole = 1000000000U / FREQUENCY;
    const uint32_t nanoseconds_fraction =
        (uint32_t)(((uint64_t)(1000000000U % FREQUENCY) << 32U) / FREQUENCY);
    uint64_t second_start = start;
    uint64_t deadline = start;
    for (;;) {
        uint64_t now = counter();
        while (now - second_start >= FREQUENCY) {
            second_start += FREQUENCY;
            ++seconds;
        }
        const uint32_t within = (uint32_t)(now - second_start);
        const uint32_t nanoseconds = within * nanoseconds_whole +
                                     (uint32_t)(((uint64_t)within * nanoseconds_fraction) >> 32U);
        char line[48];
        write(floor_line(line + sizeof line, seconds, nanoseconds), line + sizeof line);
        deadline += period;
        while ((now = counter()) < deadline) {
            *reg(ALARM + 0x000U) = (uint32_t)(deadline - now);
            *reg(ALARM + 0x008U) = 0xA3U; /* enabled, interrupt, 32 bits, one shot */
            __asm__ volatile("dsb\n\twfi" ::: "memory");
            *reg(ALARM + 0x008U) = 0;
            *reg(ALARM + 0x00CU) = 1U;
            *reg(NVIC + 0x180U) = 1U << ALARM_INTERRUPT;
        }
    }
}

/* The vector table (the stack's top and the reset) and the reset: masked, then C. */
__asm__(".pushsection .vectors, \"a\"\n"
        "    .word floor_stack_top\n"
        "    .word floor_reset\n"
        ".popsection\n"
        ".pushsection .text.reset, \"ax\"\n"
        ".thumb\n"
        ".syntax unified\n"
        ".global floor_reset\n"
        ".type floor_reset, %function\n"
        ".thumb_func\n"
        "floor_reset:\n"
        "    cpsid i\n"
        "    b floor_main\n"
        ".popsection\n");
