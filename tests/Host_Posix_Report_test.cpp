// The POSIX entry's report texts: each privilege named alone and all together, and each kind of
// SIGSYS, as tables of what is left or refused against the exact text.
#include "platform/host/posix/Host_Posix_Report.hpp"
#include "platform/src/Bounded_Text.hpp"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/syscall.h>

namespace {

using Bounded_Text::view;
using Host_Posix_Real_Time::privileges_left;

constexpr std::string_view heading = "start-up could not give back every privilege: ";

// Each flag alone names itself alone, so that each is shown to change the report.
TEST(HostPosixReport, NamesEachPrivilegeLeftAndNothingWhenNoneIs) {
    struct privilege_case {
        privileges_left left;
        std::string expected; ///< after the heading; empty: no report
    };
    //                unreadable permitted effective inheritable ambient bounding gainable
    for (const privilege_case& row : {
             privilege_case{{false, false, false, false, false, false, false}, ""},
             privilege_case{{true, false, false, false, false, false, false},
                            "the capability sets cannot be read back"},
             privilege_case{{false, true, false, false, false, false, false},
                            "permitted capabilities kept"},
             privilege_case{{false, false, true, false, false, false, false},
                            "effective capabilities kept"},
             privilege_case{{false, false, false, true, false, false, false},
                            "inheritable capabilities kept"},
             privilege_case{{false, false, false, false, true, false, false},
                            "ambient capabilities kept"},
             privilege_case{{false, false, false, false, false, true, false}, "bounding set kept"},
             privilege_case{{false, false, false, false, false, false, true},
                            "no_new_privs not set"},
             privilege_case{{false, true, true, false, false, false, false},
                            "permitted capabilities kept; effective capabilities kept"},
             // The longest report there is.
             privilege_case{{true, true, true, true, true, true, true},
                            "the capability sets cannot be read back; permitted capabilities "
                            "kept; effective capabilities kept; inheritable capabilities kept; "
                            "ambient capabilities kept; bounding set kept; no_new_privs not set"},
         }) {
        SCOPED_TRACE(row.expected);
        const Host_Posix_Report::report_text text = Host_Posix_Report::privileges_text(row.left);
        EXPECT_EQ(view(text), row.expected.empty() ? "" : std::string(heading) + row.expected);
        EXPECT_LE(text.length, Host_Posix_Report::text_capacity);
    }
}

// A call of an ABI that is not the program's own, whatever this build's architecture.
#if defined(__x86_64__)
constexpr std::uint32_t other_architecture = AUDIT_ARCH_I386;
constexpr std::string_view other_abi = "i386";
#elif defined(__aarch64__)
constexpr std::uint32_t other_architecture = AUDIT_ARCH_ARM;
constexpr std::string_view other_abi = "arm";
#else
constexpr std::uint32_t other_architecture = AUDIT_ARCH_AARCH64;
constexpr std::string_view other_abi = "arm64";
#endif

constexpr std::string_view refused = " is outside the calls the loop makes; it was refused";

TEST(HostPosixReport, SaysWhatTheSigsysBrought) {
    using Host_Posix_Filter::filter_architecture;
    using Host_Posix_Filter::refused_call;
    struct sigsys_case {
        refused_call call;
        std::string expected;
    };
    const std::string foreign = " of the " + std::string(other_abi) + " ABI";
    //   from_filter call architecture first_argument sender
    for (const sigsys_case& row : {
             sigsys_case{{false, 0, 0, 0, 4242},
                         "SIGSYS sent by process 4242, not raised by a refused call"},
             sigsys_case{{false, SYS_write, filter_architecture, 5, INT_MAX},
                         "SIGSYS sent by process 2147483647, not raised by a refused call"},
             // A sender outside the program's PID namespace, which the kernel gives as 0.
             sigsys_case{{false, 0, 0, 0, 0},
                         "SIGSYS sent from outside the program's PID namespace, not raised by a "
                         "refused call"},
             // A write of the program's own ABI is told by its descriptor...
             sigsys_case{{true, SYS_write, filter_architecture, 5, 0},
                         "a write to descriptor 5" + std::string(refused)},
             sigsys_case{{true, SYS_write, filter_architecture, -1, 0},
                         "a write to descriptor -1" + std::string(refused)},
             // ... any other call, or write's number in another ABI, by its number.
             sigsys_case{{true, SYS_getppid, filter_architecture, 5, 0},
                         "system call " + std::to_string(SYS_getppid) + std::string(refused)},
             sigsys_case{{true, SYS_write, other_architecture, 5, 0},
                         "system call " + std::to_string(SYS_write) + foreign +
                             std::string(refused)},
             // The longest report there is.
             sigsys_case{{true, LONG_MIN, AUDIT_ARCH_MIPS, 0, 0},
                         "system call " + std::to_string(LONG_MIN) + " of the unknown ABI" +
                             std::string(refused)},
         }) {
        SCOPED_TRACE(row.expected);
        const Host_Posix_Report::report_text text =
            Host_Posix_Report::forbidden_call_text(row.call);
        EXPECT_EQ(view(text), row.expected);
        EXPECT_LE(text.length, Host_Posix_Report::text_capacity);
    }
#if defined(__x86_64__)
    // An x32 call by its number in the x32 table, without the x32 bit.
    EXPECT_EQ(view(Host_Posix_Report::forbidden_call_text(
                  {true, 0x4000'0000L + SYS_getppid, AUDIT_ARCH_X86_64, 0, 0})),
              "system call " + std::to_string(SYS_getppid) + " of the x32 ABI" +
                  std::string(refused));
#endif
}

} // namespace
