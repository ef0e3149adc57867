/* The floor of the footprint benchmark: the loop as a plain C program writes it, with the same
 * system calls per pass as the program (a wall-clock read, one write of the line, one absolute
 * sleep on the monotonic clock). */
#include <stdio.h>
#include <time.h>

int main(void) {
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
