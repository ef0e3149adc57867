// Timing fidelity: runs the real executive with the real host for a number of passes (default
// 200) and reports how late each pass starts against its grid point, beside a bare
// absolute-sleep loop (the floor: what the host timer allows) and a naive loop that sleeps a
// relative 50 ms after its work (the drift the grid avoids). Both timer-slack settings are
// measured in the same run. Drift is how far a loop's schedule has moved after all passes: the
// last grid point against T0 + passes * 50 ms, or for the naive loop its last pass start.
//
//   timing_fidelity [passes]
#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"
#include "bench/bench_output.hpp"
#include "bench/lateness.hpp"
#include "platform/host/Host.hpp"
#include "platform/src/Tervok_Platform.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <sys/prctl.h>

namespace {

constexpr Host::nanoseconds period = Tervok_Platform::period_nanoseconds;

struct loop_run {
    std::vector<Host::nanoseconds> lateness; ///< of each pass start against its grid point
    Host::nanoseconds drift;                 ///< how far the schedule itself has moved
};

struct loop_figures {
    double p50_us;
    double p99_us;
    double max_us;
    double drift_us;
};

loop_figures figures(loop_run run) {
    const Lateness::figures got = Lateness::summarize(run.lateness);
    return {got.p50_us, got.p99_us, got.max_us, static_cast<double>(run.drift) / 1000.0};
}

// The floor: nothing but the absolute sleep on the same grid.
loop_run bare_loop(int passes) {
    loop_run run{};
    const Host::nanoseconds start = Lateness::now();
    Host::nanoseconds deadline = start;
    for (int pass = 1; pass <= passes; ++pass) {
        deadline = start + pass * period;
        Lateness::sleep_until(deadline);
        run.lateness.push_back(Lateness::last_wake().lateness);
    }
    run.drift = deadline - (start + passes * period);
    return run;
}

// The real executive: start-up, then pass after pass; each pass starts when the sleep to its
// grid point returns.
loop_run executive_loop(int passes) {
    loop_run run{};
    Tervok_Platform::start_up();
    Host::nanoseconds first_deadline = 0;
    for (int pass = 1; pass <= passes; ++pass) {
        Tervok_Platform::run_pass();
        run.lateness.push_back(Lateness::last_wake().lateness);
        first_deadline = pass == 1 ? Lateness::last_wake().deadline : first_deadline;
    }
    // On the grid, the last deadline lies exactly passes - 1 periods after the first.
    run.drift = Lateness::last_wake().deadline - (first_deadline + (passes - 1) * period);
    return run;
}

// The naive loop: the same tick, then a relative sleep of one period; every pass inherits the
// lateness and the work of all before it.
loop_run naive_loop(int passes) {
    loop_run run{};
    TervokMain_MODIMPL_Container::context_type context{};
    TervokMain_MODIMPL::initialize_received(context);
    const Host::nanoseconds start = Lateness::now();
    const std::timespec one_period{.tv_sec = 0, .tv_nsec = period};
    for (int pass = 1; pass <= passes; ++pass) {
        TervokMain_MODIMPL::tick_received(context);
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &one_period, nullptr);
        run.lateness.push_back(Lateness::now() - (start + pass * period));
    }
    run.drift = run.lateness.back(); // its schedule is wherever the last pass happened to start
    return run;
}

void print_row(std::FILE* report, const char* name, const loop_figures& row) {
    std::fprintf(report, "  %-34s %9.1f %9.1f %9.1f %12.1f\n", name, row.p50_us, row.p99_us,
                 row.max_us, row.drift_us);
}

} // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : 200;
    if (passes < 2) {
        std::fprintf(stderr, "usage: timing_fidelity [passes >= 2]\n");
        return 2;
    }
    std::FILE* report = Bench_Output::divert_standard_output();
    const auto initial_slack = static_cast<unsigned long>(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
    Host::start_process(); // which lowers the slack; each round below sets its own

    std::fprintf(report,
                 "%d passes of %lld ms per loop; lateness of each pass start against its "
                 "grid point, in microseconds\n",
                 passes, static_cast<long long>(period / 1'000'000));
    for (const unsigned long slack : {initial_slack, 1UL}) {
        ::prctl(PR_SET_TIMERSLACK, slack, 0, 0, 0);
        const loop_figures floor = figures(bare_loop(passes));
        const loop_figures executive = figures(executive_loop(passes));
        const loop_figures naive = figures(naive_loop(passes));
        std::fprintf(report, "\ntimer slack %lu ns%s\n", slack,
                     slack == initial_slack ? " (the thread's default)"
                                            : " (what the program sets)");
        std::fprintf(report, "  %-34s %9s %9s %9s %12s\n", "loop", "p50", "p99", "max", "drift");
        print_row(report, "floor: bare absolute sleep", floor);
        print_row(report, "executive", executive);
        print_row(report, "naive: relative sleep after work", naive);
        const double ratio = executive.p99_us / floor.p99_us;
        std::fprintf(report,
                     "  executive p99 / floor p99: %.2f (target <= 1.2: %s); executive "
                     "drift %.1f us (target 0: %s)\n",
                     ratio, ratio <= 1.2 ? "met" : "MISSED", executive.drift_us,
                     executive.drift_us == 0.0 ? "met" : "MISSED");
    }
    return 0;
}
