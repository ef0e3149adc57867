// The loop's own system calls: a seccomp filter installed once start-up is done.
#include "platform/host/posix/Host_Posix_Filter.hpp"

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include <unistd.h>
#if defined(__linux__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
// Valgrind runs its tools inside the process, and a sanitizer's runtime runs inside it too: a
// filter of the program's calls would refuse theirs. Where valgrind's header is installed, the
// program can tell that it runs under valgrind; a sanitized build is known when it is compiled.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define TERVOK_SANITIZED 1 // NOLINT(cppcoreguidelines-macro-usage): selects what is compiled
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TERVOK_SANITIZED 1 // NOLINT(cppcoreguidelines-macro-usage): selects what is compiled
#endif

namespace Host_Posix_Filter {

namespace {

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__) || defined(__arm__)) &&     \
    !defined(TERVOK_SANITIZED)
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): other targets cannot compile the filter
#define TERVOK_HAS_CALL_FILTER 1

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the filter reads the low word first");

#if defined(__x86_64__)
constexpr std::uint32_t filter_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t filter_architecture = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t filter_architecture = AUDIT_ARCH_ARM;
#endif

// Every call the loop makes but write, whose descriptor is checked apart: the sleep and its
// restart after a stop, the clock reads where there is no vDSO, the wait for room in a full
// non-blocking output (poll or ppoll, as the C library makes it), and the exit. A 32-bit target
// makes the 64-bit time forms.
constexpr std::array loop_calls {
    __NR_clock_nanosleep, __NR_clock_gettime, __NR_ppoll, __NR_exit_group, __NR_restart_syscall,
#if defined(__NR_poll)
        __NR_poll,
#endif
#if defined(__NR_clock_nanosleep_time64)
        __NR_clock_nanosleep_time64, __NR_clock_gettime64, __NR_ppoll_time64,
#endif
};

constexpr sock_filter statement(std::uint16_t code, std::uint32_t operand) {
    return {.code = code, .jt = 0, .jf = 0, .k = operand};
}
constexpr sock_filter jump_if_equal(std::uint32_t operand, std::size_t from, std::size_t if_true,
                                    std::size_t if_false) {
    return {.code = BPF_JMP | BPF_JEQ | BPF_K,
            .jt = static_cast<std::uint8_t>(if_true - from - 1),
            .jf = static_cast<std::uint8_t>(if_false - from - 1),
            .k = operand};
}

constexpr std::uint32_t low_word_of_first_argument = offsetof(seccomp_data, args);
#if defined(__x86_64__)
constexpr std::size_t x32_checks = 1; // x32 calls share the architecture, with a flag bit
#else
constexpr std::size_t x32_checks = 0;
#endif
constexpr std::size_t filter_length = loop_calls.size() + x32_checks + 11;

// Architecture, then (on x86-64) no x32 call, then the loop's calls, then write to descriptor 1
// or 2 alone; the last two statements refuse and allow.
constexpr std::array<sock_filter, filter_length> make_filter() {
    std::array<sock_filter, filter_length> program{};
    constexpr std::size_t refuse = filter_length - 2;
    constexpr std::size_t allow = filter_length - 1;
    std::size_t at = 0;
    program.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    program.at(at) = jump_if_equal(filter_architecture, at, at + 1, refuse);
    ++at;
    program.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
#if defined(__x86_64__)
    program.at(at) = {.code = BPF_JMP | BPF_JGE | BPF_K,
                      .jt = static_cast<std::uint8_t>(refuse - at - 1),
                      .jf = 0,
                      .k = 0x40000000U}; // __X32_SYSCALL_BIT
    ++at;
#endif
    for (const long call : loop_calls) {
        program.at(at) = jump_if_equal(static_cast<std::uint32_t>(call), at, allow, at + 1);
        ++at;
    }
    program.at(at) = jump_if_equal(__NR_write, at, at + 1, refuse);
    ++at;
    program.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, low_word_of_first_argument + 4);
    program.at(at) = jump_if_equal(0, at, at + 1, refuse);
    ++at;
    program.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, low_word_of_first_argument);
    program.at(at) = jump_if_equal(STDOUT_FILENO, at, allow, at + 1);
    ++at;
    program.at(at) = jump_if_equal(STDERR_FILENO, at, allow, refuse);
    ++at;
    program.at(at++) = statement(BPF_RET | BPF_K, SECCOMP_RET_TRAP);
    program.at(at++) = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    if (at != filter_length) {
        program.at(filter_length) = {}; // out of range: a length that is wrong does not compile
    }
    return program;
}

constexpr std::array<sock_filter, filter_length> loop_filter = make_filter();

bool under_valgrind() {
#if __has_include(<valgrind/valgrind.h>)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

forbidden_call_report report_forbidden_call = nullptr;

// The trapped call was not made; the report ends the process with the calls allowed.
void on_forbidden_call(int /*signal*/, siginfo_t* info, void* /*context*/) {
    report_forbidden_call(info->si_syscall);
}
#endif

} // namespace

void confine_system_calls(forbidden_call_report report) {
#if defined(TERVOK_HAS_CALL_FILTER)
    if (under_valgrind()) {
        return;
    }
    report_forbidden_call = report;
    struct sigaction trap {};
    trap.sa_sigaction = on_forbidden_call; // NOLINT(cppcoreguidelines-pro-type-union-access)
    trap.sa_flags = SA_SIGINFO;
    sigfillset(&trap.sa_mask); // nothing interrupts the report
    sigset_t trapped{};
    sigemptyset(&trapped);
    sigaddset(&trapped, SIGSYS);
    // A blocked SIGSYS would make the kernel kill the process without a report.
    if (::sigaction(SIGSYS, &trap, nullptr) != 0 ||
        ::sigprocmask(SIG_UNBLOCK, &trapped, nullptr) != 0) {
        return;
    }
    // The kernel copies the program; its interface takes it writable.
    std::array<sock_filter, filter_length> filter = loop_filter;
    sock_fprog program{.len = static_cast<unsigned short>(filter.size()), .filter = filter.data()};
    static_cast<void>(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0UL, 0UL));
#else
    static_cast<void>(report);
#endif
}

} // namespace Host_Posix_Filter
