// Runs a program with one of the calls its start-up depends on refused (EPERM), as a security
// module or a service manager's filter may refuse it: refusing CALL PROGRAM, where CALL is
// capset, capget or no_new_privs (prctl's PR_SET_NO_NEW_PRIVS); or with capbset_drop, prctl's
// PR_CAPBSET_DROP answered as done without being done, so that the bounding set alone is kept.
// Needs root (CAP_SYS_ADMIN) to install the filter without no_new_privs, so that the program
// starts with every capability of root and without no_new_privs.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: refusing capset|capget|no_new_privs|capbset_drop PROGRAM\n", stderr);
        return 2;
    }
    unsigned call = SYS_capset;
    unsigned option = 0; // of prctl: none for the other calls
    unsigned error = EPERM;
    if (std::strcmp(argv[1], "capget") == 0) {
        call = SYS_capget;
    } else if (std::strcmp(argv[1], "no_new_privs") == 0) {
        call = SYS_prctl;
        option = PR_SET_NO_NEW_PRIVS;
    } else if (std::strcmp(argv[1], "capbset_drop") == 0) {
        call = SYS_prctl;
        option = PR_CAPBSET_DROP;
        error = 0; // the call returns 0, and the kernel did nothing
    } else if (std::strcmp(argv[1], "capset") != 0) {
        std::fprintf(stderr, "refusing: unknown call %s\n", argv[1]);
        return 2;
    }
    // The call's number, then for prctl its option (the low word of the first argument).
    sock_filter refuse[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, option, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    if (option == 0) { // every capset or capget, whatever its arguments
        refuse[3] = BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0);
    }
    sock_fprog program{.len = sizeof(refuse) / sizeof(refuse[0]), .filter = refuse};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0UL, 0UL) != 0) {
        std::perror("refusing: the filter");
        return 77;
    }
    ::execv(argv[2], argv + 2);
    std::perror("refusing: exec");
    return 2;
}
