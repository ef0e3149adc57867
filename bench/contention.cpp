// Timing under contention: busy processes share one CPU with the loop under test, and the loop's
// pass-start lateness is measured for the executive under the ordinary scheduler, the executive
// with its real-time setting (as the program takes it at start-up), and the bare absolute-sleep
// floor under the ordinary scheduler, side by side in one run. Each loop runs in a child pinned
// to the shared CPU, so nothing of one run carries over into the next.
//
//   contention [passes] [data folder]
//
// With a data folder, each loop's sorted lateness goes to a file there (microseconds, then the
// fraction of passes at or below it) for bench/contention.gp to draw.
#include "bench/bench_output.hpp"
#include "bench/lateness.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/posix/Host_Posix_Real_Time.hpp"
#include "platform/src/Tervok_Platform.hpp"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr Host::nanoseconds period = Tervok_Platform::period_nanoseconds;
constexpr int busy_processes = 3;
constexpr int max_passes = 100'000;

enum class loop_kind { executive_ordinary, executive_real_time, floor_ordinary };

// What a child hands back through memory shared with the parent.
struct shared_run {
    int policy;   ///< scheduling policy the loop ran under
    int priority; ///< and its priority
    int passes;
    Host::nanoseconds lost; ///< grid points that went by without a pass
    std::array<Host::nanoseconds, max_passes> lateness;
};

void pin_to(std::size_t cpu) {
    cpu_set_t one{};
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) {
        std::perror("sched_setaffinity");
        std::_Exit(1);
    }
}

// The last CPU this process may run on; the busy processes and the loops all share it.
std::size_t shared_cpu() {
    cpu_set_t allowed{};
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    std::size_t last = 0;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        last = CPU_ISSET(cpu, &allowed) ? cpu : last;
    }
    return last;
}

void ordinary_scheduling() {
    sched_param ordinary{};
    ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
}

pid_t start_busy(std::size_t cpu) {
    const pid_t child = ::fork();
    if (child == 0) {
        ordinary_scheduling();
        pin_to(cpu);
        for (;;) {
            asm volatile("" ::: "memory"); // a loop the compiler must keep, busy for ever
        }
    }
    return child;
}

void run_loop(loop_kind kind, int passes, shared_run& run) {
    ordinary_scheduling();
    Host::start_process();
    if (kind == loop_kind::executive_real_time) {
        Host_Posix_Real_Time::enter_real_time();
    }
    sched_param param{};
    ::sched_getparam(0, &param);
    run.policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    run.priority = param.sched_priority;

    Host::nanoseconds start = Lateness::now();
    if (kind == loop_kind::floor_ordinary) {
        for (int pass = 1; pass <= passes; ++pass) {
            Lateness::sleep_until(start + pass * period);
            run.lateness.at(static_cast<std::size_t>(pass - 1)) = Lateness::last_wake().lateness;
        }
    } else {
        Tervok_Platform::start_up();
        for (int pass = 1; pass <= passes; ++pass) {
            Tervok_Platform::run_pass();
            run.lateness.at(static_cast<std::size_t>(pass - 1)) = Lateness::last_wake().lateness;
            start = pass == 1 ? Lateness::last_wake().deadline - period : start;
        }
    }
    // Each loop has run `passes` passes; a loop that fell behind has fewer than the grid points
    // that have gone by.
    run.lost = (Lateness::now() - start) / period - passes;
    run.passes = passes;
}

const char* policy_name(int policy) {
    switch (policy) {
    case SCHED_FIFO:
        return "SCHED_FIFO";
    case SCHED_RR:
        return "SCHED_RR";
    case SCHED_OTHER:
        return "SCHED_OTHER";
    default:
        return "other";
    }
}

} // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : 200;
    const char* data_folder = argc > 2 ? argv[2] : nullptr;
    if (passes < 2 || passes > max_passes) {
        std::fprintf(stderr, "usage: contention [passes, 2 .. %d] [data folder]\n", max_passes);
        return 2;
    }
    std::FILE* report = Bench_Output::divert_standard_output();
    const std::size_t cpu = shared_cpu();
    void* mapped = ::mmap(nullptr, sizeof(shared_run), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    auto& run = *static_cast<shared_run*>(mapped);

    std::array<pid_t, busy_processes> busy{};
    for (pid_t& child : busy) {
        child = start_busy(cpu);
    }
    std::fprintf(report,
                 "%d busy processes and each loop below share CPU %zu; %d passes of %lld ms per "
                 "loop; lateness of each pass start against its grid point, in microseconds\n\n",
                 busy_processes, cpu, passes, static_cast<long long>(period / 1'000'000));
    std::fprintf(report, "  %-38s %-14s %9s %9s %9s %6s\n", "loop", "policy", "p50", "p99", "max",
                 "lost");

    struct row {
        loop_kind kind;
        const char* name;
        const char* file;
        Lateness::figures got;
        int policy;
        Host::nanoseconds lost;
    };
    std::array<row, 3> rows{{
        {loop_kind::executive_ordinary,
         "executive, ordinary scheduler",
         "executive_ordinary",
         {},
         0,
         0},
        {loop_kind::executive_real_time,
         "executive, real-time setting",
         "executive_real_time",
         {},
         0,
         0},
        {loop_kind::floor_ordinary,
         "floor: bare sleep, ordinary scheduler",
         "floor_ordinary",
         {},
         0,
         0},
    }};
    for (row& each : rows) {
        run = shared_run{};
        const pid_t child = ::fork();
        if (child == 0) {
            pin_to(cpu);
            run_loop(each.kind, passes, run);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        std::vector<Host::nanoseconds> lateness(run.lateness.begin(),
                                                run.lateness.begin() + run.passes);
        each.got = Lateness::summarize(lateness);
        each.policy = run.policy;
        each.lost = run.lost;
        char priority[16];
        std::snprintf(priority, sizeof priority, "%s %d", policy_name(run.policy), run.priority);
        std::fprintf(report, "  %-38s %-14s %9.1f %9.1f %9.1f %6lld\n", each.name, priority,
                     each.got.p50_us, each.got.p99_us, each.got.max_us,
                     static_cast<long long>(each.lost));
        if (data_folder != nullptr) {
            const std::string path = std::string{data_folder} + "/" + each.file + ".dat";
            if (std::FILE* data = std::fopen(path.c_str(), "w")) {
                for (std::size_t i = 0; i < lateness.size(); ++i) {
                    std::fprintf(data, "%.3f %.5f\n", static_cast<double>(lateness[i]) / 1000.0,
                                 static_cast<double>(i + 1) / static_cast<double>(lateness.size()));
                }
                std::fclose(data);
            }
        }
    }
    for (const pid_t child : busy) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    const row& real_time = rows[1];
    const row& floor = rows[2];
    const bool granted = real_time.policy == SCHED_FIFO || real_time.policy == SCHED_RR;
    const double ratio = real_time.got.p99_us / floor.got.p99_us;
    const bool none_lost = rows[0].lost == 0 && rows[1].lost == 0 && rows[2].lost == 0;
    std::fprintf(report, "\n");
    if (!granted) {
        std::fprintf(report,
                     "real-time priority was not granted (not root, no CAP_SYS_NICE and "
                     "RLIMIT_RTPRIO 0): the real-time row ran under the ordinary scheduler\n");
    }
    std::fprintf(report, "real-time p99 / floor p99: %.3f (target <= 0.1: %s)\n", ratio,
                 !granted       ? "not measurable here"
                 : ratio <= 0.1 ? "met"
                                : "MISSED");
    std::fprintf(report, "passes lost: %s (target 0 in every loop)\n", none_lost ? "none" : "SOME");
    return 0;
}
