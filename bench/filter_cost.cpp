// What the call filter costs the loop's two calls: a write of a progress line to /dev/null and an
// absolute sleep to a deadline already gone (which returns at once), each timed in a child
// process without the filter and in one with it, as the program installs it. Children of both
// kinds alternate, and the fastest of each is kept: the load of a shared machine only adds time.
//   filter_cost [rounds]
// One kind of child alone, for a counter of the kernel's instructions (bench/filter_instructions):
//   filter_cost child plain|filtered write|sleep CALLS
#include "platform/host/posix/Host_Posix_Filter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::string_view line = " 1797745708: 546316185 computed...   \r";
constexpr int calls = 20000;

long long now_ns() {
    timespec reading{};
    ::clock_gettime(CLOCK_MONOTONIC, &reading); // the vDSO: no system call, filter or not
    return reading.tv_sec * 1'000'000'000LL + reading.tv_nsec;
}

void no_report(const Host_Posix_Filter::refused_call& /*call*/) { ::_exit(3); }

// The loop's two calls, count times: writes of the line to standard output, or absolute sleeps
// to a deadline gone.
void write_lines(long count) {
    for (long call = 0; call < count; ++call) {
        if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {
            ::_exit(2);
        }
    }
}

void sleep_past(long count) {
    const timespec gone{.tv_sec = 0, .tv_nsec = 1};
    for (long call = 0; call < count; ++call) {
        static_cast<void>(::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &gone, nullptr));
    }
}

// In the child: standard output is /dev/null, standard error the pipe to the parent. Writes the
// nanoseconds per write and per sleep, and ends without a call the filter refuses.
[[noreturn]] void measure(bool filtered) {
    if (filtered) {
        Host_Posix_Filter::confine_system_calls(no_report);
    }
    long long start = now_ns();
    write_lines(calls);
    const long long write_ns = (now_ns() - start) / calls;
    start = now_ns();
    sleep_past(calls);
    const long long sleep_ns = (now_ns() - start) / calls;
    std::array<char, 48> text{};
    char* out = std::to_chars(text.data(), text.data() + 20, write_ns).ptr;
    *out++ = ' ';
    out = std::to_chars(out, out + 20, sleep_ns).ptr;
    *out++ = '\n';
    const auto length = static_cast<std::size_t>(out - text.data());
    ::_exit(::write(STDERR_FILENO, text.data(), length) == static_cast<ssize_t>(length) ? 0 : 2);
}

bool run_child(bool filtered, long long& write_ns, long long& sleep_ns) {
    std::array<int, 2> pipe_ends{};
    if (::pipe(pipe_ends.data()) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(pipe_ends[1], STDERR_FILENO);
        measure(filtered);
    }
    ::close(pipe_ends[1]);
    std::array<char, 64> text{};
    const ssize_t got = ::read(pipe_ends[0], text.data(), text.size() - 1);
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(text.data(), "%lld %lld", &write_ns, &sleep_ns) == 2;
}

} // namespace

// One kind of call alone, for a counter of the kernel's instructions around the whole child.
[[noreturn]] void one_child(bool filtered, bool writes, long count) {
    if (filtered) {
        Host_Posix_Filter::confine_system_calls(no_report);
    }
    if (writes) {
        write_lines(count);
    } else {
        sleep_past(count);
    }
    ::_exit(0);
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view{argv[1]} == "child") {
        one_child(std::string_view{argv[2]} == "filtered", std::string_view{argv[3]} == "write",
                  std::atol(argv[4]));
    }
    if (Host_Posix_Filter::program().empty()) {
        std::puts("no call filter on this architecture");
        return 0;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    std::array<long long, 2> best_write{1LL << 62, 1LL << 62};
    std::array<long long, 2> best_sleep{1LL << 62, 1LL << 62};
    for (int round = 0; round < rounds; ++round) {
        for (const bool filtered : {false, true}) {
            long long write_ns = 0;
            long long sleep_ns = 0;
            if (!run_child(filtered, write_ns, sleep_ns)) {
                std::fprintf(stderr, "a %s child failed\n", filtered ? "filtered" : "plain");
                return 1;
            }
            best_write[filtered] = std::min(best_write[filtered], write_ns);
            best_sleep[filtered] = std::min(best_sleep[filtered], sleep_ns);
        }
    }
    std::printf("the call filter's cost, fastest of %d children each, %d calls per child:\n",
                rounds, calls);
    std::printf("  write of a line to /dev/null: %lld ns, filtered %lld ns: x%.2f\n", best_write[0],
                best_write[1],
                static_cast<double>(best_write[1]) / static_cast<double>(best_write[0]));
    std::printf("  absolute sleep to a deadline gone: %lld ns, filtered %lld ns: x%.2f\n",
                best_sleep[0], best_sleep[1],
                static_cast<double>(best_sleep[1]) / static_cast<double>(best_sleep[0]));
    return 0;
}
