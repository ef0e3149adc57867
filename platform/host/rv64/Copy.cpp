// The processor's memmove and memcpy, in place of the C library's, which on RISC-V copy one byte a
// loop of six instructions: the same bytes, eight a loop, so that the progress line's tail (16
// bytes, every pass) takes about half the instructions. Which of the two a copy of the system
// calls is the compiler's choice, and changes with the code around it: both are here. Bytes, not
// words: the two ends are seldom aligned alike, and a misaligned word access may trap on a board
// that does not do it in hardware.
#include <cstddef>
#include <cstring>

namespace {

using byte = unsigned char;

// The compiler must not see these loops as a copy and call memmove for them (were it to, the
// stack bound would find the recursion and fail the link). The attribute is GCC's, which builds
// the board; Clang, which only checks it, does not know it.
// NOLINTNEXTLINE(clang-diagnostic-unknown-attributes)
[[gnu::optimize("no-tree-loop-distribute-patterns")]] void copy_forward(byte* to, const byte* from,
                                                                        std::size_t size) {
    constexpr std::size_t step = 8;
    for (; size >= step; size -= step, to += step, from += step) {
        const byte b0 = from[0];
        const byte b1 = from[1];
        const byte b2 = from[2];
        const byte b3 = from[3];
        const byte b4 = from[4];
        const byte b5 = from[5];
        const byte b6 = from[6];
        const byte b7 = from[7];
        to[0] = b0;
        to[1] = b1;
        to[2] = b2;
        to[3] = b3;
        to[4] = b4;
        to[5] = b5;
        to[6] = b6;
        to[7] = b7;
    }
    for (; size != 0; --size) {
        *to++ = *from++;
    }
}

// NOLINTNEXTLINE(clang-diagnostic-unknown-attributes)
[[gnu::optimize("no-tree-loop-distribute-patterns")]] void copy_backward(byte* to, const byte* from,
                                                                         std::size_t size) {
    to += size;
    from += size;
    for (; size != 0; --size) {
        *--to = *--from;
    }
}

} // namespace

// A destination after the source within it is copied from the end, so that no byte is
// overwritten before it is read.
extern "C" void* memmove(void* to, const void* from, std::size_t size) {
    auto* const out = static_cast<byte*>(to);
    const auto* const in = static_cast<const byte*>(from);
    if (out > in && out < in + size) {
        copy_backward(out, in, size);
    } else {
        copy_forward(out, in, size);
    }
    return to;
}

// Never overlapping, by its contract: copied forward. Kept through the link-time optimisation,
// which may write its calls after it has let go of what nothing called yet.
extern "C" [[gnu::used]] void* memcpy(void* to, const void* from, std::size_t size) {
    copy_forward(static_cast<byte*>(to), static_cast<const byte*>(from), size);
    return to;
}
