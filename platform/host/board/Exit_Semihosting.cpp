// The end of the image under a debugger or an emulator: semihosting's extended exit carries the
// status out (QEMU: -semihosting-config enable=on,target=native). One exit for every ARM board:
// the call is `bkpt 0xab` on an M-profile processor, which has no supervisor call for it, and
// Thumb's `svc 0xab` on an A-profile one.
#include "platform/host/Host.hpp"

#include <array>
#include <cstdint>

namespace Host {

void exit(int status) {
    constexpr std::uint32_t exit_extended = 0x20;        // SYS_EXIT_EXTENDED
    constexpr std::uint32_t application_exit = 0x2'0026; // ADP_Stopped_ApplicationExit
    const std::array<std::uint32_t, 2> block{application_exit, static_cast<std::uint32_t>(status)};
    // The operation in r0, its parameter block in r1.
#if defined(__ARM_ARCH_PROFILE) && __ARM_ARCH_PROFILE == 'M'
    asm volatile("mov r0, %0\n\tmov r1, %1\n\tbkpt 0xab"
                 :
                 : "r"(exit_extended), "r"(block.data())
                 : "r0", "r1", "memory");
#else
    asm volatile("mov r0, %0\n\tmov r1, %1\n\tsvc 0xab"
                 :
                 : "r"(exit_extended), "r"(block.data())
                 : "r0", "r1", "memory");
#endif
    // No debugger took the call: stop here.
    for (;;) {
        asm volatile("cpsid if\n\twfi");
    }
}

} // namespace Host
