// The POSIX host's start-up: real time, the memory lock, the stack limit and the privileges.
#include "platform/host/posix/Host_Posix_Real_Time.hpp"

#include "platform/host/posix/Host_Posix_Valgrind.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>

// The C library has the calls but no header declares them.
extern "C" int capget(cap_user_header_t header, cap_user_data_t data);
extern "C" int capset(cap_user_header_t header, cap_user_data_t data);
#endif

namespace Host_Posix_Real_Time {

namespace {

// Refusals are expected (no capability, a low RLIMIT_RTPRIO) and are not errors: the program
// then runs under the policy it was started with.
void take_real_time_policy() {
    const int started_under = ::sched_getscheduler(0);
    if (started_under < 0) {
        return;
    }
    // NOLINTNEXTLINE(hicpp-signed-bitwise): the kernel's policy word is an int with a flag bit
    const int policy = started_under & ~SCHED_RESET_ON_FORK;
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        // The caller chose the policy and priority; the program only keeps children from
        // inheriting them, unless the caller did that too (as the service does).
        if (started_under != policy) {
            return;
        }
        sched_param kept{};
        if (::sched_getparam(0, &kept) == 0) {
            // NOLINTNEXTLINE(hicpp-signed-bitwise): as above
            static_cast<void>(::sched_setscheduler(0, policy | SCHED_RESET_ON_FORK, &kept));
        }
        return;
    }
    if (policy != SCHED_OTHER) {
        return; // batch, idle, deadline: a choice of the caller's, not a default
    }
    errno = 0; // -1 is a nice value too; only errno tells a failure
    const int nice_value = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && nice_value > 0) {
        return; // started to yield to others: the caller's choice as well
    }
    sched_param wanted{};
    wanted.sched_priority = real_time_priority;
    if (::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &wanted) == 0) {
        return;
    }
    // An ordinary user may take up to RLIMIT_RTPRIO without any capability.
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
        wanted.sched_priority =
            static_cast<int>(std::min<rlim_t>(limit.rlim_cur, rlim_t{real_time_priority}));
        static_cast<void>(::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &wanted));
    }
}

// How much of RLIMIT_STACK is already spent, from the top of the stack (the program's name, above
// its arguments and environment) down to this frame. The kernel refuses to grow the stack past
// the limit, and a refused growth is a SIGSEGV with no report.
// Addresses are compared as numbers: the two ends lie in one mapping but in no one object.
// The frame's own address, not a local's: a sanitizer may keep locals whose address is taken
// on a stack of its own elsewhere in memory (AddressSanitizer's check of use after return).
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
std::size_t stack_in_use() {
#if defined(__linux__)
    const auto down_to = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (name != nullptr) {
        const auto top = reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + 1;
        if (top > down_to) {
            return top - down_to;
        }
    }
#endif
    return 0;
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)

std::size_t page_size() {
#if defined(__linux__)
    return static_cast<std::size_t>(::getauxval(AT_PAGESZ));
#else
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
}

// Bytes of stack still to be had below this frame, with a page kept as a margin.
std::size_t stack_available() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    const std::size_t page = std::max<std::size_t>(page_size(), 4096);
    const std::size_t spent = stack_in_use() + page;
    return limit.rlim_cur > spent ? static_cast<std::size_t>(limit.rlim_cur) - spent : 0;
}

#if defined(__linux__)
struct capability_sets {
    __user_cap_header_struct header;
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data;
};

capability_sets no_capabilities() {
    return {.header = {.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0}, .data = {}};
}

bool holds_any(const capability_sets& sets) {
    return std::ranges::any_of(sets.data, [](const __user_cap_data_struct& set) {
        return set.effective != 0 || set.permitted != 0 || set.inheritable != 0;
    });
}
#endif

// Once the policy and the lock are set, nothing else the program does needs a privilege; a
// capability the bounding set keeps could come back through an exec. Calls that would change
// nothing are not made, so a process started with nothing (as its service starts it) makes no
// privileged call at all. Returns whether the bounding set could be changed: without
// CAP_SETPCAP it cannot, and no capability in it can be used once no_new_privs is set and the
// call filter refuses execve.
bool give_back_privileges() {
    bool bounding_changeable = true;
#if defined(__linux__)
    // Refused once (no CAP_SETPCAP), refused for every capability; EINVAL is past the last one
    // this kernel knows.
    for (unsigned long capability = 0; capability < 64; ++capability) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0UL, 0UL, 0UL) != 0) {
            bounding_changeable = errno != EPERM;
            break;
        }
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0UL, 0UL, 0UL);
    capability_sets held = no_capabilities();
    if (::capget(&held.header, held.data.data()) != 0 || holds_any(held)) {
        capability_sets none = no_capabilities();
        static_cast<void>(::capset(&none.header, none.data.data()));
    }
    ::prctl(PR_SET_NO_NEW_PRIVS, 1UL, 0UL, 0UL, 0UL);
#endif
    return bounding_changeable;
}

// Whether a per-capability query (PR_CAP_AMBIENT_IS_SET, PR_CAPBSET_READ) finds any capability,
// asked up to the first EINVAL, past the last capability this kernel knows. Any other failure
// leaves the answer unknown, which counts as found.
template <typename query>
bool any_capability(query is_set) {
    for (unsigned long capability = 0; capability < 64; ++capability) {
        const int answer = is_set(capability);
        if (answer != 0) {
            return answer == 1 || errno != EINVAL;
        }
    }
    return false;
}

// What the kernel says is left after the give-back. A call that fails here leaves the answer
// unknown, which counts as kept: the check fails closed.
privileges_left privileges_kept(bool bounding_changeable) {
    privileges_left left{.unreadable = false,
                         .permitted = false,
                         .effective = false,
                         .inheritable = false,
                         .ambient = false,
                         .bounding = false,
                         .gainable = false};
#if defined(__linux__)
    capability_sets held = no_capabilities();
    if (::capget(&held.header, held.data.data()) != 0) {
        left.unreadable = true;
    } else {
        for (const __user_cap_data_struct& set : held.data) {
            left.permitted = left.permitted || set.permitted != 0;
            left.effective = left.effective || set.effective != 0;
            left.inheritable = left.inheritable || set.inheritable != 0;
        }
    }
    // The kernel keeps the ambient set within the permitted one: an empty permitted set read
    // back proves it empty, without a call per capability.
    if (left.unreadable || left.permitted) {
        left.ambient = any_capability([](unsigned long capability) {
            return ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0UL, 0UL);
        });
    }
    if (bounding_changeable) {
        left.bounding = any_capability([](unsigned long capability) {
            return ::prctl(PR_CAPBSET_READ, capability, 0UL, 0UL, 0UL);
        });
    }
    left.gainable = ::prctl(PR_GET_NO_NEW_PRIVS, 0UL, 0UL, 0UL, 0UL) != 1;
#endif
    return left;
}

} // namespace

real_time_grant enter_real_time() {
    real_time_grant grant{.error = 0, .left = {}};
    if (stack_available() < loop_stack_need) {
        grant.error = ENOMEM;
        return grant;
    }
    take_real_time_policy();
    // Locks every page of the program, its data, its stack and its libraries, now and later, once
    // it is first touched: the first pass touches what the loop needs, and from then on the loop
    // takes no page fault, with half the resident memory of locking every page mapped. A kernel
    // older than 4.4 knows no MCL_ONFAULT and locks every page. Refused (RLIMIT_MEMLOCK, no
    // CAP_IPC_LOCK), the program goes on unlocked. Under valgrind, whose tools would have their
    // own memory locked too (callgrind as root runs out of it), nothing is locked.
    if (!Host_Posix_Valgrind::running() &&
        ::mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) != 0 && errno == EINVAL) {
        static_cast<void>(::mlockall(MCL_CURRENT | MCL_FUTURE));
    }
    grant.left = privileges_kept(give_back_privileges());
    return grant;
}

} // namespace Host_Posix_Real_Time
