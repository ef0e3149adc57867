/* An ordinary process that spins for a given time and reports the longest stretch in which it
 * did not run: what another process on its CPU took from it. stall SECONDS [FROM]: with FROM,
 * also the longest stretch from FROM seconds on. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    const long long run = (argc > 1 ? atoll(argv[1]) : 10) * 1000000000LL;
    const long long start = now_ns();
    const long long from = (argc > 2 ? atoll(argv[2]) : run) * 1000000000LL;
    long long last = start, longest = 0, longest_at = 0, longest_late = 0;
    for (;;) {
        const long long t = now_ns();
        if (last - start >= from && t - last > longest_late) {
            longest_late = t - last;
        }
        if (t - last > longest) {
            longest = t - last;
            longest_at = last - start;
        }
        last = t;
        if (t - start > run) {
            break;
        }
    }
    printf("longest stall %.3f ms, %.3f s into the run\n", longest / 1e6, longest_at / 1e9);
    if (argc > 2) {
        printf("longest stall from %.0f s on: %.3f ms\n", from / 1e9, longest_late / 1e6);
    }
    return 0;
}
