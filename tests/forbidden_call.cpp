// Preloaded into the program (LD_PRELOAD): its fourth write, three progress lines after
// start-up, first makes a system call that the loop never makes, as code someone took over
// would: getppid, or with TERVOK_FORBIDDEN_WRITE set in the environment, a write to descriptor
// 5. Every write goes straight to the kernel, so this library makes no other call.
#include <cstddef>
#include <cstdlib>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t write(int descriptor, const void* bytes, std::size_t count) {
    static int writes = 0;
    if (++writes == 4) {
        if (std::getenv("TERVOK_FORBIDDEN_WRITE") != nullptr) {
            static_cast<void>(::syscall(SYS_write, 5, bytes, count));
        } else {
            static_cast<void>(::syscall(SYS_getppid));
        }
    }
    return ::syscall(SYS_write, descriptor, bytes, count);
}
