// The POSIX host's last start-up step: a system-call filter that lets the process make only the
// calls of its loop, and the report of what it refused.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#if defined(__x86_64__) || defined(__aarch64__) || defined(__arm__)
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): other targets cannot compile the filter
#define TERVOK_HAS_CALL_FILTER 1
#endif

namespace Host_Posix_Filter {

/// The audit architecture of the calls the filter admits: the program's own.
#if defined(__x86_64__)
inline constexpr std::uint32_t filter_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t filter_architecture = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
inline constexpr std::uint32_t filter_architecture = AUDIT_ARCH_ARM;
#else
inline constexpr std::uint32_t filter_architecture = 0;
#endif

/// What a SIGSYS brought once the filter is in: a call the filter refused, or a signal that some
/// process sent.
struct refused_call {
    bool from_filter;           ///< the kernel raised it for a refused call (SYS_SECCOMP)
    long call;                  ///< the refused call's number, as its ABI numbers it
    std::uint32_t architecture; ///< the refused call's audit architecture
    long first_argument;        ///< the refused call's first argument (a write's descriptor)
    int sender;                 ///< the process that sent the signal (not from_filter)
};

/// Called from the signal handler; it must end the process, with only calls the loop may make.
using forbidden_call_report = void (*)(const refused_call& call);

/// From now on the process may make only the system calls of the loop: the writes to standard
/// output and standard error, the sleep and the clock reads, the wait for room in a full
/// non-blocking output and its restart, and the exit. Any other call is not made: report is
/// called with it, as with a SIGSYS that another process sends. Where the kernel or an emulator
/// refuses the filter, the process goes on unconfined, silently, as for the other refusals.
/// Under valgrind, and in a build with sanitizers, whose runtimes' own calls the filter would
/// refuse, it is not installed.
void confine_system_calls(forbidden_call_report report);

/// The filter's program as the kernel is given it (empty where there is no filter).
std::span<const sock_filter> program();

/// The name of a refused call's ABI when it is not the program's own ("i386", "x32"), else empty.
std::string_view abi_name(const refused_call& call);

/// A refused call's number in its own ABI's table: an x32 call's without the x32 bit that the
/// kernel hands on with it.
long number_in_abi(const refused_call& call);

} // namespace Host_Posix_Filter
