// The coverage build with GCC (preset coverage-gcc) only: each process's counters into a stream
// file of its own, whichever way the process ends but a signal.
//
// The program ends with _exit, and by then its call filter refuses every open and every write but
// the output's, so libgcov's own dump, which opens .gcda files at exit, cannot run there. The
// code is compiled with -fprofile-info-section=gcov_info instead: libgcov then neither registers
// nor dumps it, and the linker gathers a pointer to each unit's counters in the section
// gcov_info. Before main, and so before the filter, a constructor creates a stream file and maps
// it MAP_SHARED. At the end __gcov_info_to_gcda serialises every unit, with no system call, into
// a scratch buffer of the process, which is then appended to the mapping: at exit (a destructor),
// and at _exit, which the build wraps (-Wl,--wrap=_exit). A death test's child shares its
// parent's mapping and appends its own record; appending reserves its room atomically, so
// records never overlap. tests/coverage/gcc.sh hands the records to gcov-tool merge-stream.
//
// A stream file: a head of two 64-bit words (the bytes used after it, the records that did not
// fit), then the records, each its length in a 64-bit word and the gcov-tool stream of every unit
// for one process. A process killed by a signal leaves a stream with no record; one that could
// not size its file (a file-size limit) an empty file.
extern "C" {
#include <gcov.h>
}

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef TERVOK_GCOV_STREAMS
#error "TERVOK_GCOV_STREAMS names the folder of the stream files"
#endif

extern "C" {
// The pointers the linker gathers from every unit (GNU ld names a section's bounds so).
extern const gcov_info* const __start_gcov_info[] __attribute__((weak));
extern const gcov_info* const __stop_gcov_info[] __attribute__((weak));
[[noreturn]] void __real__exit(int status);
[[noreturn]] void __wrap__exit(int status);
}

namespace {

struct stream_head {
    std::atomic<std::uint64_t> used;
    std::atomic<std::uint64_t> not_fitted;
};

// Sparse: only the bytes written take room on disk.
constexpr std::size_t stream_size = std::size_t{8} << 20;
constexpr std::size_t scratch_size = std::size_t{1} << 20;

unsigned char* stream = nullptr;
unsigned char scratch[scratch_size];
std::size_t scratch_used = 0;
bool scratch_overflowed = false;
alignas(std::max_align_t) unsigned char arena[std::size_t{1} << 16];
std::size_t arena_used = 0;
bool dumped = false;

void put(const void* data, unsigned length, void* /*arg*/) {
    if (scratch_used + length > scratch_size) {
        scratch_overflowed = true;
        return;
    }
    std::memcpy(scratch + scratch_used, data, length);
    scratch_used += length;
}

void put_filename(const char* name, void* arg) { __gcov_filename_to_gcfn(name, put, arg); }

// Only value profiles allocate, and --coverage makes none; a bump allocator all the same, since
// the heap may need a call the filter refuses.
void* allocate(unsigned length, void* /*arg*/) {
    const std::size_t rounded =
        (length + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (arena_used + rounded > sizeof arena) {
        return nullptr;
    }
    void* given = arena + arena_used;
    arena_used += rounded;
    return given;
}

void dump() {
    if (dumped || stream == nullptr) {
        return;
    }
    dumped = true;
    const gcov_info* const* info = __start_gcov_info;
    const gcov_info* const* end = __stop_gcov_info;
    asm("" : "+r"(info)); // the bounds of two different symbols: not one array to the compiler
    for (; info != end; ++info) {
        __gcov_info_to_gcda(*info, put_filename, put, allocate, nullptr);
    }
    auto* head = reinterpret_cast<stream_head*>(stream);
    const std::uint64_t length = scratch_used;
    const std::uint64_t at = head->used.fetch_add(sizeof length + length);
    if (scratch_overflowed || sizeof(stream_head) + at + sizeof length + length > stream_size) {
        head->not_fitted.fetch_add(1);
        return;
    }
    std::memcpy(stream + sizeof(stream_head) + at, &length, sizeof length);
    std::memcpy(stream + sizeof(stream_head) + at + sizeof length, scratch, length);
}

__attribute__((constructor)) void map_stream() {
    char name[] = TERVOK_GCOV_STREAMS "/stream-XXXXXX";
    const int file = ::mkstemp(name);
    if (file < 0) {
        return;
    }
    // A file-size limit below the stream's size would raise SIGXFSZ, and so end the process,
    // before its main could ignore the signal: ignored here while the file is sized.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &before);
    const bool sized = ::ftruncate(file, stream_size) == 0;
    ::sigaction(SIGXFSZ, &before, nullptr);
    if (sized) {
        void* mapped = ::mmap(nullptr, stream_size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (mapped != MAP_FAILED) {
            stream = static_cast<unsigned char*>(mapped);
        }
    }
    ::close(file);
}

__attribute__((destructor)) void at_exit() { dump(); }

} // namespace

void __wrap__exit(int status) {
    dump();
    __real__exit(status);
}
