// Linked into every program of the coverage build, and only there: each process's profile is
// written to a file mapped at start-up, so that a process that ends with _exit, and one whose
// call filter refuses open and write, still gives its counters and its MC/DC bitmaps.
//
// The profile runtime writes its file only from exit(). Here a constructor makes a file of the
// profile's size under a name no other process has (LLVM_PROFILE_FILE, or the build's pattern
// when the environment has none, with %p the process number, the only % form it takes, and a
// suffix when a process of an earlier run had the same number), maps it shared and closes it;
// `_exit`, wrapped at link time (-Wl,--wrap=_exit), copies the profile into the mapping, which
// is memory writes only, then ends the process. A process that ends through exit() is written
// by the runtime, to the same name, once the file is emptied. A child of fork() gets a file of
// its own in the same way.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
std::uint64_t __llvm_profile_get_size_for_buffer(void);
int __llvm_profile_write_buffer(char* buffer);
int __llvm_profile_register_write_file_atexit(void);
void __llvm_profile_set_filename(const char* name);
void __real__exit(int status) __attribute__((noreturn));
void __wrap__exit(int status) __attribute__((noreturn));
}

namespace {

char* mapped = nullptr;        // the file the profile goes to on _exit, or none
const char* pattern = nullptr; // LLVM_PROFILE_FILE, or the build's own pattern
char name[4096];

// Writes the pattern with each %p replaced by the process number, and the suffix when not 0.
bool expand(int suffix) {
    std::size_t length = 0;
    const auto put = [&length](const char* text) {
        const std::size_t size = std::strlen(text);
        if (length + size >= sizeof name) {
            return false;
        }
        std::memcpy(name + length, text, size);
        length += size;
        return true;
    };
    char number[32];
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(::getpid()));
    for (const char* at = pattern; *at != '\0'; ++at) {
        const char piece[2] = {*at, '\0'};
        const bool put_it = at[0] == '%' && at[1] == 'p' ? (++at, put(number)) : put(piece);
        if (!put_it) {
            return false;
        }
    }
    std::snprintf(number, sizeof number, ".%d", suffix);
    if (suffix != 0 && !put(number)) {
        return false;
    }
    name[length] = '\0';
    return true;
}

// Reserves a name no file has yet: the pattern's own, or it with ".1", ".2" and so on, since a
// process of an earlier run may have had the same number.
bool reserve_name() {
    for (int suffix = 0; suffix < 1000; ++suffix) {
        if (!expand(suffix)) {
            return false;
        }
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Gives the file its size; a file-size limit the process was started under (RLIMIT_FSIZE) is
// lifted for this one call and put back, so the process meets the limit as it would unmeasured.
bool size_file(int fd, off_t size) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const bool lift = limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < static_cast<rlim_t>(size);
    if (lift) {
        const rlimit lifted{static_cast<rlim_t>(size), limit.rlim_max < static_cast<rlim_t>(size)
                                                           ? static_cast<rlim_t>(size)
                                                           : limit.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &lifted) != 0) {
            return false;
        }
    }
    const bool sized = ::ftruncate(fd, size) == 0;
    if (lift) {
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    return sized;
}

void map_profile() {
    mapped = nullptr;
    if (!reserve_name()) {
        return;
    }
    // The runtime's name too: else its start-up would make an empty file of the pattern's name.
    __llvm_profile_set_filename(name);
    const auto size = static_cast<off_t>(__llvm_profile_get_size_for_buffer());
    const int fd = ::open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (size_file(fd, size)) {
        void* const memory = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                                    MAP_SHARED, fd, 0);
        if (memory != MAP_FAILED) {
            mapped = static_cast<char*>(memory);
        }
    }
    if (mapped == nullptr) {
        static_cast<void>(::ftruncate(fd, 0));
    }
    ::close(fd);
}

// On exit(), before the runtime's own write, which appends to its file: the file emptied.
void empty_profile() {
    if (mapped != nullptr) {
        const int fd = ::open(name, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// The parent's file stays the parent's: a child of fork() gets a file of its own.
void map_child_profile() {
    const int saved = errno;
    map_profile();
    errno = saved;
}

// Before the runtime's own start-up, which then keeps the name given here.
__attribute__((constructor(101))) void start_profile() {
    const int saved = errno;
    pattern = std::getenv("LLVM_PROFILE_FILE");
    if (pattern == nullptr || *pattern == '\0') {
        pattern = TERVOK_PROFILE_PATTERN;
    }
    map_profile();
    ::pthread_atfork(nullptr, nullptr, map_child_profile);
    __llvm_profile_register_write_file_atexit(); // first, so that empty_profile runs before it
    std::atexit(empty_profile);
    errno = saved;
}

} // namespace

void __wrap__exit(int status) {
    if (mapped != nullptr) {
        __llvm_profile_write_buffer(mapped);
    }
    __real__exit(status);
}
