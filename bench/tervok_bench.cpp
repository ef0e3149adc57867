// Cost of one tick of the whole system and of one log line, each beside its floor in the same
// run, reported as ratios: absolute times on a shared machine mean little.
#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"
#include "bench/bench_output.hpp"
#include "platform/src/Tervok_Platform.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>
#include <unistd.h>

namespace {

// A progress line as long as the ones the tick writes in this century.
constexpr std::string_view floor_line = " 1797745708: 546316185 computed...   \r";

// Interference from the rest of a shared machine only ever adds time, so the fastest repetition
// is the closest to the code's own cost.
double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// --- A tick, beside one wall-clock read and one write of a line of the same length ----------

void floor_clock_and_write(benchmark::State& state) {
    for (auto _ : state) {
        std::timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        benchmark::DoNotOptimize(now);
        benchmark::DoNotOptimize(::write(STDOUT_FILENO, floor_line.data(), floor_line.size()));
    }
}
BENCHMARK(floor_clock_and_write)->ComputeStatistics("min", fastest);

void tick(benchmark::State& state) {
    // Context records as the platform keeps them; the routing reaches the I/O module through
    // the platform's own record.
    Tervok_Platform::start_up();
    TervokMain_MODIMPL_Container::context_type context{};
    TervokMain_MODIMPL::initialize_received(context);
    for (auto _ : state) {
        TervokMain_MODIMPL::tick_received(context);
    }
}
BENCHMARK(tick)->ComputeStatistics("min", fastest);

// --- A log line, beside the plain C way of writing the same line ---------------------------

constexpr const char* log_message = "a message of some length";

void log_line(benchmark::State& state) {
    for (auto _ : state) {
        Tervok_Platform::log(log_message, 24, Tervok_Platform::loglevel::warning);
    }
}
BENCHMARK(log_line)->ComputeStatistics("min", fastest);

void log_line_snprintf(benchmark::State& state) {
    std::array<char, 320> line{};
    for (auto _ : state) {
        std::timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const int length = std::snprintf(line.data(), line.size(), " %u: %d:%s:%s\n",
                                         static_cast<unsigned>(now.tv_sec),
                                         static_cast<int>(now.tv_nsec), "WARNING", log_message);
        benchmark::DoNotOptimize(
            ::write(STDOUT_FILENO, line.data(), static_cast<std::size_t>(length)));
    }
}
BENCHMARK(log_line_snprintf)->ComputeStatistics("min", fastest);

// Keeps the fastest of each benchmark's repetitions for the ratios printed at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    explicit ratio_reporter(bool colour) : ConsoleReporter(colour ? OO_Defaults : OO_Tabular) {}

    std::map<std::string, double> fastest_ns;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                fastest_ns[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    std::FILE* report = Bench_Output::divert_standard_output();
    __gnu_cxx::stdio_filebuf<char> report_buffer(report, std::ios::out);
    std::ostream report_stream(&report_buffer);

    // Repetitions of the benchmarks are interleaved at random, so a change in the machine's load
    // weighs on a benchmark and its floor alike.
    std::vector<std::string> added{
        "--benchmark_repetitions=41", "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.02"};
    // The defaults come first so that options given on the command line override them.
    std::vector<char*> arguments{argv[0]};
    for (std::string& option : added) {
        arguments.push_back(option.data());
    }
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    ratio_reporter reporter(::isatty(::fileno(report)) != 0);
    reporter.SetOutputStream(&report_stream);
    reporter.SetErrorStream(&report_stream);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report_stream.flush();

    auto ratio = [&](const char* name, const std::string& over, const std::string& under,
                     const char* target, bool met) {
        std::fprintf(report, "%-44s %6.3f   target %s   %s\n", name,
                     reporter.fastest_ns[over] / reporter.fastest_ns[under], target,
                     met ? "met" : "MISSED");
    };
    const double tick_ratio =
        reporter.fastest_ns["tick"] / reporter.fastest_ns["floor_clock_and_write"];
    const double log_ratio =
        reporter.fastest_ns["log_line"] / reporter.fastest_ns["log_line_snprintf"];
    std::fprintf(report, "\nratios of the fastest repetitions:\n");
    ratio("tick / floor (clock read + write)", "tick", "floor_clock_and_write", "<= 1.10",
          tick_ratio <= 1.10);
    ratio("log line / floor (clock read + snprintf + write)", "log_line", "log_line_snprintf",
          "<= 1.00", log_ratio <= 1.0);
    benchmark::Shutdown();
    return 0;
}
