// Runs a program with capset refused (EPERM), as a security module or a service manager's
// filter may refuse it: without_capset PROGRAM. Needs root (CAP_SYS_ADMIN) to install the filter
// without no_new_privs, so that the program starts with every capability of root.
#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: without_capset PROGRAM\n", stderr);
        return 2;
    }
    sock_filter refuse_capset[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_capset, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{.len = sizeof(refuse_capset) / sizeof(refuse_capset[0]),
                       .filter = refuse_capset};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0UL, 0UL) != 0) {
        std::perror("without_capset: the filter");
        return 77;
    }
    ::execv(argv[1], argv + 1);
    std::perror("without_capset: exec");
    return 2;
}
