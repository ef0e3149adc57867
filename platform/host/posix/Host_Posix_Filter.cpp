// The loop's own system calls: a seccomp filter installed once start-up is done.
#include "platform/host/posix/Host_Posix_Filter.hpp"

#include "platform/host/posix/Host_Posix_Valgrind.hpp"

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
// A sanitizer's runtime runs inside the process and makes calls of its own, which the filter
// would refuse; a sanitized build is known when it is compiled.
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

#if defined(TERVOK_HAS_CALL_FILTER)

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the filter reads the low word first");

// The sleep, one of the two calls of every pass, is the only call the kernel may let through
// without running the filter; the other, write, is decided by its descriptor, then come the rest
// of the loop's calls: the clock reads where there is no vDSO, the wait for room in a full
// non-blocking output (poll or ppoll, as the C library makes it), its restart after a stop (a
// sleep restarts as itself), and the exit. A 32-bit target makes the 64-bit time forms.
constexpr std::array sleep_calls {
#if defined(__NR_clock_nanosleep_time64)
    __NR_clock_nanosleep_time64,
#endif
        __NR_clock_nanosleep,
};
constexpr std::array other_calls {
    __NR_clock_gettime, __NR_ppoll, __NR_restart_syscall, __NR_exit_group,
#if defined(__NR_poll)
        __NR_poll,
#endif
#if defined(__NR_clock_nanosleep_time64)
        __NR_clock_gettime64, __NR_ppoll_time64,
#endif
};

consteval sock_filter statement(std::uint16_t code, std::uint32_t operand) {
    return {.code = code, .jt = 0, .jf = 0, .k = operand};
}
consteval sock_filter jump_if_equal(std::uint32_t operand, std::size_t from, std::size_t if_true,
                                    std::size_t if_false) {
    return {.code = BPF_JMP | BPF_JEQ | BPF_K,
            .jt = static_cast<std::uint8_t>(if_true - from - 1),
            .jf = static_cast<std::uint8_t>(if_false - from - 1),
            .k = operand};
}

constexpr std::uint32_t low_word_of_first_argument = offsetof(seccomp_data, args);
constexpr std::uint32_t x32_bit = 0x40000000U; // __X32_SYSCALL_BIT: x32 calls share x86-64's arch
constexpr std::size_t filter_length = sleep_calls.size() + other_calls.size() + 15;

// Installing a filter, the kernel runs it ahead for every call number of every ABI the process
// could use, as far as it goes on the number and the architecture alone, to find the calls it
// always allows: those it then lets through without running the filter. That look-ahead is most
// of what installing costs, so it is kept to three instructions a number (four with two sleeps):
// the sleeps are compared first, and for every other call a load of a word the look-ahead cannot
// know (the caller's address, not used) ends it. Only then are the architecture and the number
// checked for the rest. An x32 call, with its flag bit, equals none of the numbers compared.
consteval std::array<sock_filter, filter_length> make_filter() {
    std::array<sock_filter, filter_length> made{};
    constexpr std::size_t sleep_architecture = filter_length - 4;
    constexpr std::size_t refuse = filter_length - 2;
    constexpr std::size_t allow = filter_length - 1;
    std::size_t at = 0;
    made.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    for (const long call : sleep_calls) {
        made.at(at) =
            jump_if_equal(static_cast<std::uint32_t>(call), at, sleep_architecture, at + 1);
        ++at;
    }
    made.at(at++) =
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, instruction_pointer));
    made.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    made.at(at) = jump_if_equal(filter_architecture, at, at + 1, refuse);
    ++at;
    made.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    constexpr std::size_t write_checks = 6;
    made.at(at) = jump_if_equal(__NR_write, at, at + 1, at + write_checks);
    ++at;
    made.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, low_word_of_first_argument + 4);
    made.at(at) = jump_if_equal(0, at, at + 1, refuse);
    ++at;
    made.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, low_word_of_first_argument);
    made.at(at) = jump_if_equal(STDOUT_FILENO, at, allow, at + 1);
    ++at;
    made.at(at) = jump_if_equal(STDERR_FILENO, at, allow, refuse);
    ++at;
    for (const long call : other_calls) {
        const bool last = call == other_calls.back();
        made.at(at) =
            jump_if_equal(static_cast<std::uint32_t>(call), at, allow, last ? refuse : at + 1);
        ++at;
    }
    if (at != sleep_architecture) {
        made.at(filter_length) = {}; // out of range: a length that is wrong does not compile
    }
    made.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    made.at(at) = jump_if_equal(filter_architecture, at, allow, refuse);
    ++at;
    made.at(at++) = statement(BPF_RET | BPF_K, SECCOMP_RET_TRAP);
    made.at(at++) = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    return made;
}

constexpr std::array<sock_filter, filter_length> loop_filter = make_filter();

#if defined(TERVOK_SANITIZED)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

forbidden_call_report report_forbidden_call = nullptr;

// The first argument of the trapped call, from the registers the kernel saved.
long first_argument(const void* context) {
    const auto& saved = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<long>(saved.gregs[REG_RDI]);
#elif defined(__aarch64__)
    return static_cast<long>(saved.regs[0]);
#else
    return static_cast<long>(saved.arm_r0);
#endif
}

// si_code of a SIGSYS that the filter raised; glibc's headers do not define it, the kernel's
// (asm-generic/siginfo.h) clash with glibc's.
constexpr int seccomp_trap = 1;

// A refused call was not made. Only the kernel sets SYS_SECCOMP: another process can send SIGSYS,
// but not with a code above zero. Either way the report ends the process, with the calls
// allowed; returning would need rt_sigreturn, which the filter refuses.
// cppcheck-suppress constParameterCallback ; the signature is the one sa_sigaction takes
void on_sigsys(int /*signal*/, siginfo_t* info, void* context) {
    refused_call seen{};
    if (info->si_code == seccomp_trap) {
        seen.from_filter = true;
        seen.call = info->si_syscall;
        seen.architecture = info->si_arch;
        seen.first_argument = first_argument(context);
    } else {
        seen.sender = info->si_pid;
    }
    report_forbidden_call(seen);
}
#endif

} // namespace

std::span<const sock_filter> program() {
#if defined(TERVOK_HAS_CALL_FILTER)
    return loop_filter;
#else
    return {};
#endif
}

namespace {

// x32 calls share x86-64's audit architecture and carry the x32 bit in their number.
bool is_x32(const refused_call& call) {
#if defined(__x86_64__)
    return call.architecture == AUDIT_ARCH_X86_64 &&
           (static_cast<unsigned long>(call.call) & x32_bit) != 0;
#else
    static_cast<void>(call);
    return false;
#endif
}

} // namespace

std::string_view abi_name(const refused_call& call) {
    // cppcheck-suppress knownConditionTrueFalse ; always false where there is no x32 ABI
    if (is_x32(call)) {
        return "x32";
    }
    if (call.architecture == filter_architecture) {
        return {};
    }
    constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> known{{
        {AUDIT_ARCH_I386, "i386"},
        {AUDIT_ARCH_X86_64, "x86-64"},
        {AUDIT_ARCH_AARCH64, "arm64"},
        {AUDIT_ARCH_ARM, "arm"},
    }};
    for (const auto& [architecture, name] : known) {
        if (call.architecture == architecture) {
            return name;
        }
    }
    return "unknown";
}

long number_in_abi(const refused_call& call) {
    // cppcheck-suppress knownConditionTrueFalse ; always false where there is no x32 ABI
    return is_x32(call) ? static_cast<long>(static_cast<unsigned long>(call.call) & ~x32_bit)
                        : call.call;
}

void confine_system_calls(forbidden_call_report report) {
#if defined(TERVOK_HAS_CALL_FILTER)
    if constexpr (sanitized) {
        return;
    }
    if (Host_Posix_Valgrind::running()) {
        return;
    }
    report_forbidden_call = report;
    struct sigaction trap {};
    trap.sa_sigaction = on_sigsys; // NOLINT(cppcoreguidelines-pro-type-union-access)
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
    sock_fprog installed{.len = static_cast<unsigned short>(filter.size()),
                         .filter = filter.data()};
    // On every thread of the process, a thread that a preloaded library started before main
    // included (TSYNC). Where seccomp(2) itself is refused (qemu-user answers ENOSYS) or a thread
    // cannot take the filter, this thread at least is confined, through prctl.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &installed) !=
        0) {
        static_cast<void>(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &installed, 0UL, 0UL));
    }
#else
    static_cast<void>(report);
#endif
}

} // namespace Host_Posix_Filter
