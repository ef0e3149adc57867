// A small program for cmake/stack_bound.py's probes: as it is, its stack has a bound the tool
// computes; with one of the PROBE_ macros it has a fault the tool must refuse.
#include <cstring>

namespace {
volatile int sink;

// Out of the optimiser's sight, so that no frame below is folded away.
[[gnu::noipa]] int fill(char* buffer, unsigned size, int value) {
    std::memset(buffer, value, size);
    return buffer[static_cast<unsigned>(sink) % size];
}

[[gnu::noipa]] int leaf(int value) {
    char buffer[64];
    return fill(buffer, sizeof buffer, value);
}

#if defined(PROBE_RECURSION)
// Each call's result is stored before the next use, so no loop can replace the recursion.
[[gnu::noipa]] int walk(int depth) {
    if (depth <= 0) {
        return leaf(depth);
    }
    sink = walk(depth - 1);
    return sink + leaf(depth);
}
#elif defined(PROBE_LARGE_FRAME)
[[gnu::noipa]] int walk(int depth) {
    char large[65536];
    return fill(large, sizeof large, depth) + leaf(depth);
}
#elif defined(PROBE_DYNAMIC_FRAME)
[[gnu::noipa]] int walk(int depth) {
    const unsigned size = static_cast<unsigned>(depth) + 1;
    return fill(static_cast<char*>(__builtin_alloca(size)), size, depth) + leaf(depth);
}
#elif defined(PROBE_INDIRECT_CALL)
int (*volatile chosen)(int) = leaf;
[[gnu::noipa]] int walk(int depth) { return chosen(depth) + 1; }
#else
[[gnu::noipa]] int walk(int depth) { return leaf(depth) + 1; }
#endif
} // namespace

int main() { return walk(sink); }
