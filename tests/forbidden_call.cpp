// Preloaded into the program (LD_PRELOAD): its fourth write, three progress lines after
// start-up, first makes a system call that the loop never makes, as code someone took over
// would. Every write goes straight to the kernel, so this library makes no other call.
#include <cstddef>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t write(int descriptor, const void* bytes, std::size_t count) {
    static int writes = 0;
    if (++writes == 4) {
        static_cast<void>(::syscall(SYS_getppid));
    }
    return ::syscall(SYS_write, descriptor, bytes, count);
}
