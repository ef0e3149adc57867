// Preloaded into the program (LD_PRELOAD): its fourth write, three progress lines after
// start-up, first makes a system call that the loop never makes, as code someone took over
// would. TERVOK_FORBIDDEN_CALL_KIND in the environment says which: unset, getppid; write_to_5,
// a write to descriptor 5; i386_getpid (x86-64 only), getpid through the i386 ABI (int 0x80).
// Every write goes straight to the kernel, so this library makes no other call.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

void forbidden_call(const void* bytes, std::size_t count) {
    const char* kind = std::getenv("TERVOK_FORBIDDEN_CALL_KIND");
    if (kind != nullptr && std::strcmp(kind, "write_to_5") == 0) {
        static_cast<void>(::syscall(SYS_write, 5, bytes, count));
    } else if (kind != nullptr && std::strcmp(kind, "i386_getpid") == 0) {
#if defined(__x86_64__)
        long result = 20; // getpid in i386's table
        asm volatile("int $0x80" : "+a"(result) : : "memory");
#endif
    } else {
        static_cast<void>(::syscall(SYS_getppid));
    }
}

} // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, std::size_t count) {
    static int writes = 0;
    if (++writes == 4) {
        forbidden_call(bytes, count);
    }
    return ::syscall(SYS_write, descriptor, bytes, count);
}
