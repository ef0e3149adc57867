// Preloaded into the program (LD_PRELOAD): its fourth write, three progress lines after
// start-up, first makes a system call that the loop never makes, as code someone took over
// would. TERVOK_FORBIDDEN_CALL_KIND in the environment says which: unset, getppid; write_to_5,
// a write to descriptor 5; i386_getpid (x86-64 only), getpid through the i386 ABI (int 0x80);
// x32_getppid (x86-64 only), getppid through the x32 ABI; thread, getppid from a thread this
// library starts before main, while the fourth write waits for it.
// Every write goes straight to the kernel, so this library makes no other call.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool is_kind(const char* name) {
    const char* kind = std::getenv("TERVOK_FORBIDDEN_CALL_KIND");
    return kind != nullptr && std::strcmp(kind, name) == 0;
}

std::atomic<bool> thread_running{false};
std::atomic<bool> thread_may_call{false};
std::atomic<bool> thread_called{false};

// The sleep is one of the loop's calls, allowed before and after the filter.
void nap() {
    const timespec millisecond{.tv_sec = 0, .tv_nsec = 1'000'000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &millisecond, nullptr);
}

void* calling_thread(void* /*unused*/) {
    thread_running.store(true);
    while (!thread_may_call.load()) {
        nap();
    }
    static_cast<void>(::syscall(SYS_getppid));
    thread_called.store(true);
    return nullptr;
}

// Before main, so the thread exists before the program confines itself.
[[gnu::constructor]] void start_thread() {
    if (is_kind("thread")) {
        pthread_t thread{};
        pthread_create(&thread, nullptr, calling_thread, nullptr);
        // Running its own code, past the C library's set-up of a thread, whose calls (with every
        // signal blocked) the filter would refuse without a report.
        while (!thread_running.load()) {
            nap();
        }
    }
}

void forbidden_call(const void* bytes, std::size_t count) {
    if (is_kind("write_to_5")) {
        static_cast<void>(::syscall(SYS_write, 5, bytes, count));
    } else if (is_kind("i386_getpid")) {
#if defined(__x86_64__)
        long result = 20; // getpid in i386's table
        asm volatile("int $0x80" : "+a"(result) : : "memory");
#endif
    } else if (is_kind("x32_getppid")) {
#if defined(__x86_64__)
        static_cast<void>(::syscall(0x4000'0000L | SYS_getppid)); // __X32_SYSCALL_BIT
#endif
    } else if (is_kind("thread")) {
        // The refused call ends the process from the thread; a thread left unconfined makes the
        // call, and this write goes on after a while, as the test sees.
        thread_may_call.store(true);
        for (int waited = 0; waited < 2000 && !thread_called.load(); ++waited) {
            nap();
        }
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
