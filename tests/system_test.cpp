// The whole system, real modules and containers, in virtual time: what it writes over hundreds
// of passes, and that it never touches the heap.
#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"
#include "platform/src/TervokIF_MODIMPL_Container.hpp"
#include "platform/src/TervokMain_MODIMPL_Container.hpp"
#include "platform/src/Tervok_Platform.hpp"
#include "tests/Host_Double.hpp"
#include "tests/Seam.hpp"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

// Every allocation of this program, C or C++, passes through malloc, which the link wraps
// (-Wl,--wrap=malloc and friends) so that it can be counted while armed.
namespace {
bool armed = false;
// Counts calls, not bytes, and only while armed.
std::size_t allocations = 0;
} // namespace

extern "C" {
// The linker binds the __real_ names to the original functions. The wrappers must call these, as a
// plain malloc inside __wrap_malloc would come back to itself.
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);

void* __wrap_malloc(std::size_t size) {
    allocations += armed ? 1 : 0;
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
    allocations += armed ? 1 : 0;
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t size) {
    allocations += armed ? 1 : 0;
    return __real_realloc(block, size);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
    allocations += armed ? 1 : 0;
    return __real_aligned_alloc(alignment, size);
}
}

// Every form of the global new and delete is replaced, its nothrow and aligned forms too: a form
// left to the runtime (a sanitizer's, say) would allocate where these free, or the other way.
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc{};
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    if (void* block = std::aligned_alloc(align, (size + align) / align * align)) {
        return block;
    }
    throw std::bad_alloc{};
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return ::operator new(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept {
    const auto align = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(align, (size + align) / align * align);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
    return ::operator new(size, alignment, tag);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}

namespace {

constexpr Host::nanoseconds period = Tervok_Platform::period_nanoseconds;
constexpr int passes = 400;

// A block the compiler must believe is used elsewhere.
void* volatile escaped = nullptr;
template <typename T>
T* kept(T* block) {
    escaped = block;
    return block;
}

// The nanosecond part is not padded with zeros: an elapsed time of 1'000'000'005 gives the origin
// plus 1, then ": 5". The line ends in a carriage return without a newline.
std::string expected_line(int pass) {
    const Host::nanoseconds elapsed = period * pass;
    return " " + std::to_string(Host_Double::wall_clock_origin + elapsed / 1'000'000'000) + ": " +
           std::to_string(elapsed % 1'000'000'000) + " computed...   \r";
}

TEST(System, HundredsOfPassesWriteOneProgressLinePerTickOnTheGrid) {
    Host_Double::reset();
    Seam::reset_messaging();
    Seam::reset_lastgood();
    Tervok_Platform::start_up();
    for (int pass = 0; pass < passes; ++pass) {
        Tervok_Platform::run_pass();
    }

    std::string expected;
    for (int pass = 0; pass < passes; ++pass) {
        expected += expected_line(pass);
    }
    EXPECT_EQ(std::string{Host_Double::standard_output()}, expected);
    EXPECT_EQ(Host_Double::standard_output_writes(), static_cast<std::size_t>(passes));
    // Pass k writes its line at k periods and then time moves on to the next grid point, so 400
    // passes end at 400 periods although the last line shows 399.
    EXPECT_EQ(Host_Double::now(), Host_Double::start_of_time + period * passes);
    EXPECT_EQ(Host_Double::standard_error(), "");
    EXPECT_EQ(TervokIF_MODIMPL::lastgood.acposn.latitude, 0);
    EXPECT_EQ(TervokIF_MODIMPL::lastgood.wp.longitude, 0);
}

// A host clock that fails in the loop ends it at once: the pass's line is out, no later one is.
TEST(SystemDeathTest, FailedSleepOrMonotonicReadEndsTheLoopWithAHostClockReport) {
    struct failure_case {
        void (*fail)(int error);
        const char* report;
    };
    for (const failure_case& row : {
             failure_case{Host_Double::fail_sleep,
                          "sleep on the monotonic clock: Invalid argument"},
             failure_case{Host_Double::fail_monotonic,
                          "read of the monotonic clock: Invalid argument"},
         }) {
        SCOPED_TRACE(row.report);
        Host_Double::reset();
        Seam::reset_messaging();
        Tervok_Platform::start_up();
        Tervok_Platform::run_pass();
        Tervok_Platform::run_pass();
        // Two passes have run before the failure is set, and the third still writes its line
        // before its clock call fails. A loop that carried on would write more bytes than these
        // three lines.
        const std::size_t three_lines =
            expected_line(0).size() + expected_line(1).size() + expected_line(2).size();
        // The statement runs in a child process, so neither the exit nor the failing clock reaches
        // the parent. The pattern covers the child's standard error from start to end, so any
        // further message there fails the test.
        EXPECT_EXIT(
            {
                row.fail(EINVAL);
                for (int pass = 0; pass < 5; ++pass) {
                    Tervok_Platform::run_pass();
                }
            },
            ::testing::ExitedWithCode(1),
            "^tervok: fatal host clock error: " + std::string{row.report} +
                // The place's function may hold brackets: "(anonymous namespace)" from Clang 19.
                " \\(at [^\n]*\\)\n"
                "host double: exit with " +
                std::to_string(three_lines) + " bytes on standard output\n$");
    }
}

TEST(System, NothingIsAllocatedFromStartUpOnwardNorByTheServices) {
    Host_Double::reset();
    allocations = 0;
    armed = true;
    Tervok_Platform::start_up();
    for (int pass = 0; pass < passes; ++pass) {
        Tervok_Platform::run_pass();
    }
    TervokMain_MODIMPL_Container::context_type steering{};
    TervokIF_MODIMPL_Container::context_type io{};
    const ECOA::log_type message = TervokIF_MODIMPL::tolog("a message of some length");
    for (int call = 0; call < 50; ++call) {
        TervokMain_MODIMPL_Container::log_info(steering, message);
        TervokMain_MODIMPL_Container::raise_error(steering, message);
        TervokIF_MODIMPL_Container::log_warning(io, message);
        ECOA::global_time_type utc;
        ECOA::return_status_type status = 0;
        TervokIF_MODIMPL_Container::get_utc_time(io, utc, status);
    }
    armed = false;
    EXPECT_EQ(allocations, 0U);

    // The check itself must be able to see an allocation, of every form of new (each block
    // escapes, so that the compiler may not leave out the pair).
    struct alignas(64) over_aligned {
        char bytes[64];
    };
    struct form_case {
        const char* form;
        void (*allocate)();
    };
    for (const form_case& row : {
             form_case{"a string's buffer",
                       [] {
                           std::string longer(100, 'x');
                           escaped = longer.data();
                       }},
             form_case{"new", [] { delete kept(new int{1}); }},
             form_case{"new[]", [] { delete[] kept(new int[3]{}); }},
             form_case{"nothrow new", [] { delete kept(new (std::nothrow) int{1}); }},
             form_case{"nothrow new[]", [] { delete[] kept(new (std::nothrow) int[3]{}); }},
             form_case{"aligned new", [] { delete kept(new over_aligned{}); }},
             form_case{"aligned new[]", [] { delete[] kept(new over_aligned[2]{}); }},
             form_case{"aligned nothrow new",
                       [] { delete kept(new (std::nothrow) over_aligned{}); }},
         }) {
        SCOPED_TRACE(row.form);
        allocations = 0;
        armed = true;
        row.allocate();
        armed = false;
        EXPECT_EQ(allocations, 1U);
    }
}

} // namespace
