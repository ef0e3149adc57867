/* The progress line of the boards' floors (floor.c, mps3_an524.c, riscv_virt.c), in the least
   code: floor_line(end, seconds, nanoseconds) writes " seconds: nanoseconds computed...   " and a
   carriage return to the bytes before end and returns where the line begins. Its numbers are the
   processor's word (uintptr_t: 32 bits on the ARM boards, 64 on the RISC-V one), so that each
   board's floor divides in its own registers. Each floor writes the line to its UART itself. */
#ifndef FLOOR_LINE_H
#define FLOOR_LINE_H
#include <stdint.h>

static char* floor_decimal(char* end, uintptr_t value) {
    do {
        *--end = (char)('0' + value % 10U);
        value /= 10U;
    } while (value != 0);
    return end;
}

static char* floor_line(char* end, uintptr_t seconds, uintptr_t nanoseconds) {
    static const char tail[] = " computed...   \r";
    char* const tail_at = end - (sizeof tail - 1);
    __builtin_memcpy(tail_at, tail, sizeof tail - 1);
    char* begin = floor_decimal(tail_at, nanoseconds);
    *--begin = ' ';
    *--begin = ':';
    begin = floor_decimal(begin, seconds);
    *--begin = ' ';
    return begin;
}
#endif
