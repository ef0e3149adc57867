// The call filter as a program: run by a small interpreter of the instructions it uses over a
// table of calls, each verdict checked against this file's own list of the loop's calls.
#include "platform/host/posix/Host_Posix_Filter.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/syscall.h>

namespace {

using Host_Posix_Filter::filter_architecture;
using Host_Posix_Filter::program;

constexpr std::uint32_t allow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t trap = SECCOMP_RET_TRAP;
constexpr std::uint32_t not_run = 0xDEAD;

struct verdict {
    std::uint32_t action;
    std::size_t steps; ///< instructions run
};

// Run as the kernel runs it on a call, or as it looks ahead when the filter is installed: on the
// number and the architecture alone, stopping at the first load of anything else.
enum class pass { call, look_ahead };
constexpr std::uint32_t not_constant = 0xC0DE;

// The classic BPF the kernel runs, as far as the filter uses it: word loads from the call's
// record, equality and greater-or-equal jumps on constants, returns. Anything else fails.
verdict run(std::span<const sock_filter> filter, const seccomp_data& call, pass kind = pass::call) {
    std::uint32_t accumulator = 0;
    std::size_t steps = 0;
    for (std::size_t at = 0; at < filter.size(); ++at) {
        const sock_filter& op = filter[at];
        ++steps;
        switch (op.code) {
        case BPF_LD | BPF_W | BPF_ABS:
            if (op.k % 4 != 0 || op.k + 4 > sizeof call) {
                ADD_FAILURE() << "load outside the call's record at " << at;
                return {not_run, steps};
            }
            if (kind == pass::look_ahead && op.k != offsetof(seccomp_data, nr) &&
                op.k != offsetof(seccomp_data, arch)) {
                return {not_constant, steps};
            }
            std::memcpy(&accumulator, reinterpret_cast<const char*>(&call) + op.k, 4);
            break;
        case BPF_JMP | BPF_JEQ | BPF_K:
        case BPF_JMP | BPF_JGE | BPF_K: {
            const bool taken =
                (op.code & BPF_JGE) == BPF_JGE ? accumulator >= op.k : accumulator == op.k;
            at += taken ? op.jt : op.jf;
            if (at >= filter.size()) {
                ADD_FAILURE() << "jump past the end";
                return {not_run, steps};
            }
            break;
        }
        case BPF_RET | BPF_K:
            return {op.k, steps};
        default:
            ADD_FAILURE() << "instruction " << op.code << " at " << at;
            return {not_run, steps};
        }
    }
    ADD_FAILURE() << "ran off the end";
    return {not_run, steps};
}

seccomp_data call_of(std::uint32_t architecture, std::uint32_t number, std::uint64_t first = 0) {
    seccomp_data call{};
    call.arch = architecture;
    call.nr = static_cast<int>(number);
    call.args[0] = first;
    return call;
}

// What the loop makes, besides write to 1 or 2: its sleep, its clock reads where there is no
// vDSO, the wait for room in a full output, that wait's restart after a stop, and its exit.
const std::vector<std::uint32_t>& loop_calls() {
    static const std::vector<std::uint32_t> calls {
        __NR_clock_nanosleep, __NR_clock_gettime, __NR_ppoll, __NR_restart_syscall, __NR_exit_group,
#if defined(__NR_poll)
            __NR_poll,
#endif
#if defined(__NR_clock_nanosleep_time64)
            __NR_clock_nanosleep_time64, __NR_clock_gettime64, __NR_ppoll_time64,
#endif
    };
    return calls;
}

bool is_loop_call(std::uint32_t number) {
    return std::find(loop_calls().begin(), loop_calls().end(), number) != loop_calls().end();
}

class HostPosixFilter : public ::testing::Test {
protected:
    void SetUp() override {
        if (program().empty()) {
            GTEST_SKIP() << "no call filter on this architecture";
        }
    }
};

// Every number of the program's own ABI: the loop's calls pass, write by its descriptor, and
// every other call is trapped, so a call too many or too few in the filter fails here.
TEST_F(HostPosixFilter, AdmitsExactlyTheLoopsCalls) {
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t number = 0; number < 1024; ++number) {
        numbers.push_back(number);
    }
    // Past every table, and (32-bit ARM) the private calls.
    for (const std::uint32_t number : {0x0F'0001U, 0x0F'0005U, 5000U, 0x7FFF'FFFFU, 0xFFFF'FFFFU}) {
        numbers.push_back(number);
    }
    for (const std::uint32_t number : numbers) {
        const std::uint32_t expected = is_loop_call(number) ? allow : trap;
        if (number == __NR_write) {
            continue; // by descriptor, below
        }
        EXPECT_EQ(run(program(), call_of(filter_architecture, number, 1)).action, expected)
            << "call " << number;
    }
}

TEST_F(HostPosixFilter, WriteGoesOnlyToStandardOutputAndStandardError) {
    struct write_case {
        std::uint64_t descriptor;
        std::uint32_t expected;
    };
    for (const write_case& row : {
             write_case{0, trap},
             write_case{1, allow},
             write_case{2, allow},
             write_case{5, trap},
             write_case{(std::uint64_t{1} << 32U) | 1U, trap}, // the high word is checked too
             write_case{0xFFFF'FFFF'FFFF'FFFFU, trap},
         }) {
        EXPECT_EQ(run(program(), call_of(filter_architecture, __NR_write, row.descriptor)).action,
                  row.expected)
            << "descriptor " << row.descriptor;
    }
    // A call that is not write, with write's first argument.
    EXPECT_EQ(run(program(), call_of(filter_architecture, __NR_dup, 1)).action, trap);
}

// A call of another ABI, whatever its number: the same numbers mean other calls there.
TEST_F(HostPosixFilter, CallsOfAnotherAbiAreTrapped) {
    std::vector<seccomp_data> foreign;
    for (const std::uint32_t number : loop_calls()) {
#if defined(__x86_64__)
        foreign.push_back(call_of(AUDIT_ARCH_I386, number, 1));
        foreign.push_back(call_of(AUDIT_ARCH_X86_64, number | 0x4000'0000U, 1)); // x32
#elif defined(__aarch64__)
        foreign.push_back(call_of(AUDIT_ARCH_ARM, number, 1));
#else
        foreign.push_back(call_of(AUDIT_ARCH_ARMEB, number, 1));
#endif
    }
#if defined(__x86_64__)
    foreign.push_back(call_of(AUDIT_ARCH_I386, 4, 1));  // i386's write
    foreign.push_back(call_of(AUDIT_ARCH_I386, 64, 0)); // i386's getppid
    foreign.push_back(call_of(AUDIT_ARCH_X86_64, __NR_write | 0x4000'0000U, 1));
#endif
    for (const seccomp_data& call : foreign) {
        EXPECT_EQ(run(program(), call).action, trap)
            << "architecture " << std::hex << call.arch << " call " << std::dec << call.nr;
    }
}

// A refused call's ABI is named only when it is not the program's own: each architecture the
// report knows, an x32 call by its flag bit (x86-64's architecture, another ABI), and any other.
TEST(HostPosixFilterAbi, NamesAForeignAbiAndNotTheProgramsOwn) {
    struct abi_case {
        std::uint32_t architecture;
        long call;
        std::string_view name; ///< when the architecture is not the program's
    };
    constexpr long x32_write = 0x4000'0001;
    for (const abi_case& row : {
             abi_case{AUDIT_ARCH_I386, 4, "i386"},
                 abi_case{AUDIT_ARCH_I386, x32_write, "i386"}, // the flag bit alone is not x32
                 abi_case{AUDIT_ARCH_X86_64, 1, "x86-64"},
                 abi_case{AUDIT_ARCH_AARCH64, 64, "arm64"},
                 abi_case{AUDIT_ARCH_AARCH64, x32_write, "arm64"},
                 abi_case{AUDIT_ARCH_ARM, 4, "arm"}, abi_case{AUDIT_ARCH_MIPS, 4004, "unknown"},
                 abi_case{AUDIT_ARCH_MIPS, x32_write, "unknown"},
#if defined(__x86_64__)
                 abi_case{AUDIT_ARCH_X86_64, x32_write, "x32"},
#else
             abi_case{AUDIT_ARCH_X86_64, x32_write, "x86-64"},
#endif
         }) {
        const Host_Posix_Filter::refused_call call{.from_filter = true,
                                                   .call = row.call,
                                                   .architecture = row.architecture,
                                                   .first_argument = 1,
                                                   .sender = 0};
        const bool own = row.architecture == filter_architecture && row.name != "x32";
        EXPECT_EQ(Host_Posix_Filter::abi_name(call), own ? "" : row.name)
            << "architecture " << std::hex << row.architecture << " call " << row.call;
    }
}

#if defined(__NR_clock_nanosleep_time64)
constexpr std::array sleep_calls{__NR_clock_nanosleep_time64, __NR_clock_nanosleep};
#else
constexpr std::array sleep_calls{__NR_clock_nanosleep};
#endif

// Installing the filter, the kernel looks ahead through it for every number of every ABI: the
// sleep alone is found always allowed, so that it never runs the filter, and no number takes more
// than a load and the sleeps' comparisons before the look-ahead ends, since that is most of what
// installing costs. Each pass makes a sleep and a write; write is decided next after the
// architecture, by its descriptor, before any other call is compared.
TEST_F(HostPosixFilter, ThePassesTwoCallsTakeTheShortestPaths) {
    std::vector<std::uint32_t> architectures{filter_architecture};
#if defined(__x86_64__)
    architectures.push_back(AUDIT_ARCH_I386);
#elif defined(__aarch64__)
    architectures.push_back(AUDIT_ARCH_ARM);
#endif
    for (const std::uint32_t architecture : architectures) {
        for (std::uint32_t number = 0; number < 1024; ++number) {
            const bool sleep_number =
                std::find(sleep_calls.begin(), sleep_calls.end(), number) != sleep_calls.end();
            const verdict seen = run(program(), call_of(architecture, number), pass::look_ahead);
            if (sleep_number && architecture == filter_architecture) {
                EXPECT_EQ(seen.action, allow) << "sleep " << number;
                continue;
            }
            EXPECT_NE(seen.action, allow)
                << "architecture " << std::hex << architecture << " call " << std::dec << number;
            if (!sleep_number) { // another ABI's call of the sleep's number is refused after it
                EXPECT_LE(seen.steps, sleep_calls.size() + 2) << "call " << number;
            }
        }
    }
    // Past the sleeps and the look-ahead's end, the architecture, write's own comparison, then
    // its descriptor's two words and the return.
    const std::size_t write_steps =
        run(program(), call_of(filter_architecture, __NR_write, 1)).steps;
    EXPECT_LE(write_steps, sleep_calls.size() + 11);
}

// A refused call is reported by its ABI's name, when it is not the program's, and by its number
// in that ABI's own table.
TEST(CallFilter, RefusedCallsNameTheirAbiAndTheirNumberInIt) {
    struct row {
        std::uint32_t architecture;
        long call;
        std::string_view abi;
        long number;
    };
    std::vector<row> rows{{filter_architecture, 39, "", 39}, {0x1234, 39, "unknown", 39}};
#if defined(__x86_64__)
    rows.push_back({AUDIT_ARCH_X86_64, 0x4000'0000L + 110, "x32", 110});
    rows.push_back({AUDIT_ARCH_I386, 20, "i386", 20});
    rows.push_back({AUDIT_ARCH_I386, 0x4000'0000L + 20, "i386", 0x4000'0000L + 20});
    rows.push_back({AUDIT_ARCH_AARCH64, 172, "arm64", 172});
#elif defined(__aarch64__)
    rows.push_back({AUDIT_ARCH_ARM, 20, "arm", 20});
    rows.push_back({AUDIT_ARCH_X86_64, 39, "x86-64", 39});
#else
    rows.push_back({AUDIT_ARCH_AARCH64, 172, "arm64", 172});
    rows.push_back({AUDIT_ARCH_I386, 20, "i386", 20});
#endif
    for (const row& row : rows) {
        Host_Posix_Filter::refused_call call{};
        call.from_filter = true;
        call.architecture = row.architecture;
        call.call = row.call;
        EXPECT_EQ(Host_Posix_Filter::abi_name(call), row.abi) << row.call;
        EXPECT_EQ(Host_Posix_Filter::number_in_abi(call), row.number) << row.call;
    }
}

} // namespace
