// What only a POSIX host has to do before the loop starts: take the real-time policy and the
// memory lock, check the stack limit, and give back every privilege. The POSIX process entry
// calls it; the platform knows nothing of it.
#pragma once

#include <cstddef>

namespace Host_Posix_Real_Time {

/// Real-time priority the program asks for: below the kernel's threaded interrupt handlers (50)
/// and far below its per-CPU threads (99), above every ordinary process.
inline constexpr int real_time_priority = 40;

/// Stack the loop needs below the caller's frame: at least the computed worst case of main and
/// the SIGSYS handler on the same stack, with the C library's part, the signal frame and 25% to
/// spare, which the link checks (cmake/stack_bound.py; 14 480 bytes on x86-64 for commit 53ddf02).
inline constexpr std::size_t loop_stack_need = 16384;

/// What start-up failed to give back, read back from the kernel once it had tried: all false
/// when the drop is complete.
struct privileges_left {
    bool unreadable;  ///< the capability sets could not be read, so nothing is known of them
    bool permitted;   ///< a capability is still in the permitted set
    bool effective;   ///< ... in the effective set
    bool inheritable; ///< ... in the inheritable set
    bool ambient;     ///< ... in the ambient set
    bool bounding;    ///< ... in the bounding set, which the process was allowed to clear
    bool gainable;    ///< no_new_privs is not set: an exec could still gain privileges
};

/// What start-up took for the loop, and what it could not give back.
struct real_time_grant {
    int error; ///< 0, or ENOMEM when RLIMIT_STACK leaves less than loop_stack_need
    privileges_left left;
};

/// Takes what the loop needs to keep its grid, then gives back every privilege. Real time: a
/// process the caller put under SCHED_FIFO or SCHED_RR keeps its policy and priority, now not
/// inherited by children; one under SCHED_BATCH, SCHED_IDLE or SCHED_DEADLINE, or at a positive
/// nice value, is left as it is; any other asks for SCHED_FIFO at real_time_priority, or at the
/// highest priority RLIMIT_RTPRIO allows. Memory: current and future pages are locked. Then
/// every capability is dropped and no new privilege can be gained, and every set and
/// no_new_privs are read back into left. A bounding set the process may not change (no
/// CAP_SETPCAP) is not counted: with no_new_privs set, and execve refused by the call filter,
/// nothing in it can be gained. Refusals to take are silent; a stack limit too small is an error,
/// found before anything is taken.
real_time_grant enter_real_time();

} // namespace Host_Posix_Real_Time
