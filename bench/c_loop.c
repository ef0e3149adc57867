/* The floor of the footprint and start-up benchmarks: the loop as a plain C program writes it,
 * with the same system calls per pass as the program (a wall-clock read, one write of the line,
 * one absolute sleep on the monotonic clock). Built with C_LOOP_FILTERED, it is the fair floor
 * of a confined program: it installs the program's own call filter first (c_loop_filter.cpp).
 * Both give stdio its buffer before the first line, which the C library would otherwise ask for
 * at the first line (and the kernel, with calls the filter refuses), so that the two differ by
 * the filter alone. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#ifdef C_LOOP_FILTERED
void c_loop_confine(void);
#endif

int main(void) {
    setvbuf(stdout, malloc(BUFSIZ), _IOFBF, BUFSIZ);
#ifdef C_LOOP_FILTERED
    c_loop_confine();
#endif
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        printf(" %lld: %ld computed...   \r", (long long)now.tv_sec, now.tv_nsec);
        if (fflush(stdout) != 0) {
            return 1;
        }
        next.tv_nsec += 50000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            next.tv_sec += 1;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }
}
