// Whether the process runs under valgrind, which runs its tools inside the process.
#include "platform/host/posix/Host_Posix_Valgrind.hpp"

#include <array>
#include <cstdint>

namespace Host_Posix_Valgrind {

// Valgrind is asked with its client request RUNNING_ON_VALGRIND, made as valgrind's cores recognise
// one: rotations of a register that leave it as it was, then an instruction that does nothing on a
// processor. Under valgrind the request's answer, non-zero, replaces the default 0 left in the
// result register. No header is needed, so every build asks.
bool running() {
    constexpr std::uintptr_t running_on_valgrind = 0x1001;
    std::array<std::uintptr_t, 6> request{running_on_valgrind, 0, 0, 0, 0, 0};
    std::uintptr_t answer = 0; // NOLINT(misc-const-correctness): the asm statement writes it
    // NOLINTBEGIN(hicpp-no-assembler): the request is an instruction sequence, not a call
#if defined(__x86_64__)
    asm volatile("rolq $3, %%rdi\n\trolq $13, %%rdi\n\trolq $61, %%rdi\n\trolq $51, %%rdi\n\t"
                 "xchgq %%rbx, %%rbx"
                 : "=d"(answer)
                 : "a"(request.data()), "0"(answer)
                 : "cc", "memory");
#elif defined(__aarch64__)
    asm volatile(
        "mov x3, %1\n\tmov x4, %2\n\t"
        "ror x12, x12, #3\n\tror x12, x12, #13\n\tror x12, x12, #51\n\tror x12, x12, #61\n\t"
        "orr x10, x10, x10\n\tmov %0, x3"
        : "=r"(answer)
        : "r"(answer), "r"(request.data())
        : "cc", "memory", "x3", "x4");
#elif defined(__arm__)
    asm volatile("mov r3, %1\n\tmov r4, %2\n\t"
                 "mov r12, r12, ror #3\n\tmov r12, r12, ror #13\n\t"
                 "mov r12, r12, ror #29\n\tmov r12, r12, ror #19\n\t"
                 "orr r10, r10, r10\n\tmov %0, r3"
                 : "=r"(answer)
                 : "r"(answer), "r"(request.data())
                 : "cc", "memory", "r3", "r4");
#else
    static_cast<void>(request); // no request known for this processor: never under valgrind
#endif
    // NOLINTEND(hicpp-no-assembler)
    // cppcheck-suppress knownConditionTrueFalse ; the asm statement writes answer
    return answer != 0;
}

} // namespace Host_Posix_Valgrind
